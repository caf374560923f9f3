# The e2e set of pelko.exe under wine: later.
