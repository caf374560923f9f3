#include "commands/manual_page.h"

#include <string>

#include "config/build_settings.h"

namespace pelko {

cli::ManPageInfo PelkoManPage() {
  return {
      .description = std::string("the official command line client for ") + kDomain,
      .sections =
          {
              {"FILES",
               {{"~/.pelko/config.yaml",
                 "The credentials that 'pelko login' stores, made with mode 0600 in a directory "
                 "of mode 0700. Read by every command that is given neither --client-id nor "
                 "--client-secret."},
                {"$XDG_STATE_HOME/pelko/ledger/",
                 "One ledger per running read, extract, classify or redact: the temporary "
                 "documents it holds in the account, so that the next run or 'pelko cleanup' "
                 "deletes what a killed run left. ~/.local/state/pelko/ledger/ when "
                 "XDG_STATE_HOME is not set to an absolute path."}}},
              {"ENVIRONMENT",
               {{"HOME", "The home directory, which holds ~/.pelko and, by default, the ledgers."},
                {"XDG_STATE_HOME", "Where the ledgers of temporary documents are kept."},
                {"HTTPS_PROXY, HTTP_PROXY, NO_PROXY",
                 "The proxy for HTTPS endpoints, the proxy for plain-HTTP endpoints (not read "
                 "when REQUEST_METHOD is set), and a comma-separated list of hosts or domains to "
                 "reach directly; lower-case names are read too."},
                {"TMPDIR",
                 "Where service answers larger than 1 MiB wait until they are written; /tmp when "
                 "not set."}}},
              {"EXIT STATUS",
               {{"0",
                 "Success; also help, --version, a run stopped with Ctrl+C and one whose "
                 "standard output was closed by its reader (its temporary documents are still "
                 "deleted)."},
                {"1",
                 "Any error, printed on standard error as one line beginning with \"Error: \"."},
                {"129", "A run stopped by SIGHUP, cleaned up as after Ctrl+C."},
                {"143", "A run stopped by SIGTERM, cleaned up as after Ctrl+C."}}},
          },
  };
}

}  // namespace pelko
