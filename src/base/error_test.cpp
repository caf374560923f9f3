/*
 * Checks error values as chains of links: how texts join, and how identity and typed payloads are
 * looked up along the causes.
 */
#include "base/error.h"

#include <gtest/gtest.h>

namespace pelko {
namespace {

TEST(Error, EmptyIsSuccess) {
  Error e;
  EXPECT_TRUE(e.ok());
  EXPECT_FALSE(e);
  EXPECT_EQ(e.Text(), "");
}

TEST(Error, WrapJoinsTextsAndKeepsCause) {
  Error root = Error::New("file does not exist");
  Error mid = Error::Wrap(root, "Error reading file a.pdf");
  Error top = Error::Wrap(mid, "read failed");
  EXPECT_EQ(top.Text(), "read failed: Error reading file a.pdf: file does not exist");
  EXPECT_EQ(top.Message(), "read failed");
  EXPECT_TRUE(top.RootCause().SameAs(root));
  EXPECT_TRUE(top.Is(root));
  EXPECT_TRUE(top.Is(mid));
  // The search runs from the outer error to its causes, so a cause does not contain its wrapper.
  EXPECT_FALSE(root.Is(top));
}

TEST(Error, IdentityNotText) {
  Error a = Error::New("same");
  // Equal text but a separate New, hence another identity; only copies share one.
  Error b = Error::New("same");
  EXPECT_FALSE(a.Is(b));
  Error copy = a;  // NOLINT(performance-unnecessary-copy-initialization): the subject
  EXPECT_TRUE(copy.Is(a));
}

TEST(Error, WrappingSuccessIsSuccess) { EXPECT_TRUE(Error::Wrap(Error(), "x").ok()); }

struct Detail {
  int status;
};

TEST(Error, TypedPayloadOnlyOnItself) {
  Error typed = Error::Typed("detail", Detail{422});
  ASSERT_NE(typed.As<Detail>(), nullptr);
  EXPECT_EQ(typed.As<Detail>()->status, 422);
  EXPECT_EQ(typed.As<int>(), nullptr);
  Error wrapped = Error::Wrap(typed, "outer");
  // As looks at the outermost link alone, so a wrapped payload has to be reached through the
  // cause.
  EXPECT_EQ(wrapped.As<Detail>(), nullptr);
  EXPECT_NE(wrapped.RootCause().As<Detail>(), nullptr);
}

}  // namespace
}  // namespace pelko
