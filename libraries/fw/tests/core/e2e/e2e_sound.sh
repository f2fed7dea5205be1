# Sourced by the end-to-end scripts of the framework and the production.
# Loud samples in the file the disk audio driver writes (it writes each buffer as it takes
# it), counted up to the second argument when one is given.
loud() {
    python3 - "$1" "${2:-0}" <<'PY'
import array, os, sys
data = open(sys.argv[1], "rb").read() if os.path.exists(sys.argv[1]) else b""
samples = array.array("h", data[: len(data) // 2 * 2])
limit, count = int(sys.argv[2]), 0
for s in samples:
    if abs(s) > 1000:
        count += 1
        if count == limit:
            break
print(count)
PY
}
