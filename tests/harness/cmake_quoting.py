"""CMake text the harness tests write: a path (or any text) as one quoted argument,
so a tree under a path holding spaces, quotes or dollar signs is not split or read."""


def cmake_quoted(text):
    """text as one quoted CMake argument, whatever it holds."""
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"').replace("$", "\\$")
