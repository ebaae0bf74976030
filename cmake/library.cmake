# The generator library for other projects: filled in once the library exists.
