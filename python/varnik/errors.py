"""The exceptions of the varnik package, each with the program's own (Czech) text."""


class VarnikError(Exception):
    """A failure the program would show in a message box; str() is the same text."""

    def __init__(self, message, line=None, kind=None, reason=None):
        super().__init__(message)
        self.message = message
        self.line = line
        self.kind = kind
        self.reason = reason


class InstrumentError(VarnikError):
    """The instrument refused a command; `line` is its answer as sent."""


class ProtocolError(VarnikError):
    """An answer broke the framing; `kind` is invalid_block_header, answer_too_long or
    answer_too_slow."""


class PortError(VarnikError):
    """The serial port failed; `kind` is the port's error code, `reason` the system's text."""
