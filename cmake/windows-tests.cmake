# Windows tests: set up in a later step.
