"""The Flutter side of the rumo host's bridge, for end-to-end tests and the
demo: a standard-codec implementation of its own (codec), the bridge frames
(bridge), a virtual X display (xserver) and the host runner (host)."""

from .codec import (BigInt, CodecError, Float32List, Float64List, Int32, Int32List, Int64, Int64List, MapPairs,
                    PigeonClass, PigeonEnum, format_value)
from .host import (SHARED, Completed, Host, HostError, HostExited, Message, Reply, Timeout, copy_bundle,
                   default_bundle, run_host)
