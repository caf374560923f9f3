#include "base/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace pelko {
namespace {

TEST(Channel, SendWaitsUntilTaken) {
  Channel<int> ch;
  std::atomic<bool> sent{false};
  std::thread sender([&] {
    EXPECT_TRUE(ch.Send(7));
    sent = true;
  });
  // Nobody has received yet, so the sender cannot have finished; receiving releases it.
  std::this_thread::yield();
  auto v = ch.Receive();
  sender.join();
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(*v, 7);
  EXPECT_TRUE(sent);
}

TEST(Channel, CloseEndsReceiversAndFailsLateSenders) {
  Channel<int> ch;
  std::thread receiver([&] { EXPECT_FALSE(ch.Receive().has_value()); });
  ch.Close();
  receiver.join();
  EXPECT_FALSE(ch.Send(1));
}

TEST(Channel, EveryValueArrivesExactlyOnce) {
  Channel<int> ch;
  constexpr int kSenders = 4, kEach = 500;
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(ch.Send(s * kEach + i));
    });
  }
  std::vector<int> seen(size_t{kSenders} * kEach, 0);
  std::thread closer([&] {
    for (auto& t : senders) t.join();
    ch.Close();
  });
  while (auto v = ch.Receive()) seen[static_cast<size_t>(*v)]++;
  closer.join();
  for (int c : seen) EXPECT_EQ(c, 1);
}

// Many senders and many receivers at once, as a worker pool uses it: a hand-over that woke the
// wrong kind of waiter, or none, would leave a value or a thread stuck and the test would hang.
TEST(Channel, ManySendersAndReceiversLoseNothing) {
  Channel<int> ch;
  constexpr int kSenders = 8, kReceivers = 8, kEach = 2000;
  std::vector<std::atomic<int>> seen(size_t{kSenders} * kEach);
  std::vector<std::thread> receivers;
  for (int r = 0; r < kReceivers; ++r) {
    receivers.emplace_back([&] {
      while (auto v = ch.Receive()) seen[static_cast<size_t>(*v)]++;
    });
  }
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(ch.Send(s * kEach + i));
    });
  }
  for (auto& t : senders) t.join();
  ch.Close();
  for (auto& t : receivers) t.join();
  for (auto& c : seen) EXPECT_EQ(c.load(), 1);
}

}  // namespace
}  // namespace pelko
