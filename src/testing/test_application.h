/*
 * Builds a command tree whose flags and arguments write into one TestValues through pointers, and
 * whose validators and actions append a label to `ran`. A test constructs a TestApplication,
 * passes the words of a command line to Run, then checks the returned error, `v` and the text in
 * `out` and `err`. The parser holds addresses inside the object, so it must stay where it was
 * built.
 */
#pragma once

// A small application built with the parser for its tests: global flags like pelko's, a leaf
// with flags and arguments, a group whose flags apply to its sub-command, nested groups, a
// repeatable flag, a required flag and an empty group. Every bound value lands in `v`.

#include <sstream>
#include <string>
#include <vector>

#include "cli/application.h"

namespace pelko::cli {

// Commands share these fields: `files` also takes the module ids, and `name` is either an
// extractor or a read profile.
struct TestValues {
  std::string clientId, clientSecret, format, output, name, token;
  bool multi = false, progress = false, verbose = false, color = false;
  std::vector<std::string> files, languages;
  std::vector<std::string> ran;  // the actions and validators that ran, in order
};

// `app` is declared last, so it is destroyed before the values and streams it was given.
struct TestApplication {
  TestValues v;
  std::ostringstream out, err;
  Application app{"tool", "tool - a small application to test the command-line parser with."};

  TestApplication() {
    app.SetOutput(out, err);
    Command& read = app.AddCommand("read", "Perform OCR on a file or set of files.");
    read.Flag("format", "The output format. Allowed values: pdf, kldoc, txt [default: txt].")
        .Short('f')
        .Enum({"pdf", "kldoc", "txt"})
        .Default("txt")
        .Bind(&v.format);
    read.Arg("files", "The files to read.").Required().Bind(&v.files);
    AddOutputFlags(read);
    // The field starts out false, so true after a run without this flag shows that the default was
    // applied.
    read.Flag("color", "Colour the output.").Default("true").Bind(&v.color);
    read.Validate([this] { return Ran("validate read"); });
    read.Action([this] { return Ran("read"); });

    Command& redact = app.AddCommand("redact", "Perform data redaction on a file or set of files.");
    AddOutputFlags(redact);
    // The group has a validator but no action, while its sub-command has only an action, so `ran`
    // shows which of the two were called and in what order.
    redact.Validate([this] { return Ran("validate redact"); });
    Command& with = redact.AddCommand("with-extractor",
                                      "Use fields from an extractor to define areas to redact. ");
    // Both spellings record the same label, the full name.
    with.Alias("with");
    with.Arg("extractor-name", "The name of the extractor to use.").Required().Bind(&v.name);
    with.Arg("files", "The files to read.").Required().Bind(&v.files);
    with.Action([this] { return Ran("redact with-extractor"); });

    Command& create = app.AddCommand("create", "Create tool resources.");
    Command& extractor = create.AddCommand("extractor", "Create tool extractor.");
    // Action comes before Arg because Arg returns the argument, which Required and Bind then
    // configure.
    extractor.AddCommand("from-modules", "Create tool extractor from a set of modules.")
        .Action([this] { return Ran("create extractor from-modules"); })
        .Arg("module-ids", "The module ids to create the extractor from.")
        .Required()
        .Bind(&v.files);
    Command& profile = create.AddCommand("read-profile", "Create tool read profile.");
    profile.Arg("name", "The name of the new read profile.").Required().Bind(&v.name);
    profile.Flag("language", "The three-letter code of the language to use for reading.")
        .Short('l')
        .Bind(&v.languages);
    profile.Action([this] { return Ran("create read-profile"); });

    Command& login = app.AddCommand("login", "Log in.");
    login.Flag("token", "The token.").Required().PlaceHolder("token").Bind(&v.token);
    login.Action([this] { return Ran("login"); });

    app.AddCommand("upload", "Upload tool resources.");  // a group without sub-commands yet

    app.Flag("client-id", "Client ID").Short('i').PlaceHolder("id").Bind(&v.clientId);
    app.Flag("client-secret", "Client secret")
        .Short('s')
        .PlaceHolder("secret")
        .Bind(&v.clientSecret);
    // The value goes to a callback, not into `v`; the word `bad` makes it return an error, so a
    // failing flag can be tested without opening a file.
    app.Flag("log-http", "Log HTTP requests and responses as they happen, to a file.")
        .PlaceHolder("file")
        .OnSet([](const std::string& path) {
          return path == "bad" ? Error::New("open bad: permission denied") : Error();
        });
    app.Flag("verbose", "Show the application version.").Bind(&v.verbose);
  }

  // `read` and `redact` bind these flags to the same fields, so only `ran` tells which command was
  // used.
  void AddOutputFlags(Command& cmd) {
    cmd.Flag("multiple-files",
             "Write results output to multiple files with the same basename as the input")
        .Short('m')
        .Bind(&v.multi);
    cmd.Flag("output-file", "Write all results to the specified file")
        .Short('o')
        .PlaceHolder("file")
        .Bind(&v.output);
    cmd.Flag("progress", "Show a progress bar (only for use with -o or -m).")
        .Short('p')
        .Bind(&v.progress);
  }

  Error Ran(const std::string& what) {
    v.ran.push_back(what);
    return Error();
  }

  // Nothing here resets `v` or the streams, so a second call adds to the `ran` of the first.
  Error Run(const std::vector<std::string>& words) { return app.Run(words); }
};

}  // namespace pelko::cli
