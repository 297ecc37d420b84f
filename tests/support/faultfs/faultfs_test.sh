#!/usr/bin/env bash
# faultfs: each variable makes exactly the calls it names fail, only for
# matching paths, and nothing fails without VRN_FAULT_PATH.
set -u
shim="$VRN_BUILD_DIR/lib/libfaultfs.so"
probe="$VRN_BUILD_DIR/tests/faultfs_probe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
# The probe may be built with AddressSanitizer, which wants to come first.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

# run NAME WRITES [VAR=VALUE...]: the probe's output under the shim.
run() {
	local name=$1 writes=$2
	shift 2
	rm -f "$work/$name" "$work/$name.new"
	env LD_PRELOAD="$shim" "$@" "$probe" "$work/$name" "$writes"
}

# check LABEL EXPECTED ACTUAL
check() {
	if [ "$2" != "$3" ]; then
		echo "FAIL: $1" >&2
		diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") >&2
		failures=$((failures + 1))
	fi
}

clean=$'open ok\nwrite 0 ok\nwrite 1 ok\nfsync ok\nrename ok\ncontent 8 "abcdabcd"'
check "no pattern, no fault" "$clean" "$(run plain 2 VRN_FAULT_WRITE_AFTER=0)"
check "other path" "$clean" \
	"$(run other 2 VRN_FAULT_PATH='*property*' VRN_FAULT_WRITE_AFTER=0 VRN_FAULT_FSYNC=1)"

check "write after 1" $'open ok\nwrite 0 ok\nwrite 1 ENOSPC\nwrite 2 ENOSPC\nfsync ok\nrename ok\ncontent 4 "abcd"' \
	"$(run property 3 VRN_FAULT_PATH='*property' VRN_FAULT_WRITE_AFTER=1)"
check "every write, EIO" $'open ok\nwrite 0 EIO\nfsync ok\nrename ok\ncontent 0 ""' \
	"$(run property 1 VRN_FAULT_PATH='*/property' VRN_FAULT_WRITE_AFTER=0 VRN_FAULT_ERRNO=EIO)"
check "partial write" $'open ok\nwrite 0 ok\nwrite 1 short 2\nwrite 2 ENOSPC\nfsync ok\nrename ok\ncontent 6 "abcdab"' \
	"$(run property 3 VRN_FAULT_PATH='*property' VRN_FAULT_WRITE_AFTER=1 VRN_FAULT_PARTIAL=1)"
check "fsync" $'open ok\nwrite 0 ok\nfsync ENOSPC\nrename ok\ncontent 4 "abcd"' \
	"$(run property 1 VRN_FAULT_PATH='*property' VRN_FAULT_FSYNC=1)"
check "rename" $'open ok\nwrite 0 ok\nfsync ok\nrename EIO\ncontent 4 "abcd"' \
	"$(run property 1 VRN_FAULT_PATH='*property*' VRN_FAULT_RENAME=1 VRN_FAULT_ERRNO=EIO)"
check "open for writing" $'open ENOSPC' \
	"$(run property 1 VRN_FAULT_PATH='*property' VRN_FAULT_OPEN=1)"

# Opening for reading still works under VRN_FAULT_OPEN: the earlier file
# stays readable.
printf 'old' >"$work/kept"
got=$(env LD_PRELOAD="$shim" VRN_FAULT_PATH='*kept' VRN_FAULT_OPEN=1 cat "$work/kept")
check "read under VRN_FAULT_OPEN" "old" "$got"

if [ "$failures" -ne 0 ]; then
	echo "$failures failure(s)" >&2
	exit 1
fi
echo "faultfs: all checks passed"
