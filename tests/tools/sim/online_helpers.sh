# Sourced by the online runner tests: a failure, a free UDP port, and one
# field of a trace line.
fail() { echo "FAILED: $*"; exit 1; }
# A UDP port no one uses now.
free_port() { python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("", 0)); print(s.getsockname()[1])'; }
# field LINE NAME: the value of NAME in a trace line (its first occurrence).
field() { grep -o "\"$2\":[^,}]*" <<<"$1" | head -1 | cut -d: -f2; }
