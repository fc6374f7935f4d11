"""What a test server wrote into its log, for the tests and for a failure's message."""


def read_log(path):
    """The log's text as far as it is written, or "" where there is none yet."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""
