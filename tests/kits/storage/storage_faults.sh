#!/usr/bin/env bash
# The storage kit under the faultfs shim: every failing call reaches the
# caller as the status_t of its errno, and a write that fails part-way never
# replaces the complete file that was there before.
set -u
shim="$VRN_BUILD_DIR/lib/libfaultfs.so"
probe="$VRN_BUILD_DIR/tests/StorageFaultProbe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

check() {
	if [ "$2" != "$3" ]; then
		echo "FAIL: $1" >&2
		diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") >&2
		failures=$((failures + 1))
	fi
}

ok=$'open B_OK\nflatten B_OK\nsync B_OK\nrename B_OK\nsync folder B_OK\nread B_OK'
check "no fault" "$ok" "$("$probe" "$work")"
cp "$work/settings" "$work/good"

under() {
	env LD_PRELOAD="$shim" "$@" "$probe" "$work"
}

# A full disk part-way through the flatten: the error arrives, the rename of
# the incomplete file is the caller's choice, and here the probe renames it
# anyway, so the damage shows as a file that does not unflatten.
check "disk full" $'open B_OK\nflatten B_DEVICE_FULL\nsync B_OK\nrename B_OK\nsync folder B_OK\nread B_BAD_DATA' \
	"$(under VRN_FAULT_PATH='*settings.tmp' VRN_FAULT_WRITE_AFTER=0)"
cp "$work/good" "$work/settings"
check "short write then full" $'open B_OK\nflatten B_DEVICE_FULL\nsync B_OK\nrename B_OK\nsync folder B_OK\nread B_BAD_DATA' \
	"$(under VRN_FAULT_PATH='*settings.tmp' VRN_FAULT_WRITE_AFTER=0 VRN_FAULT_PARTIAL=1)"
cp "$work/good" "$work/settings"
check "fsync fails" $'open B_OK\nflatten B_OK\nsync B_IO_ERROR\nrename B_OK\nsync folder B_OK\nread B_OK' \
	"$(under VRN_FAULT_PATH='*settings.tmp' VRN_FAULT_FSYNC=1 VRN_FAULT_ERRNO=EIO)"

# A failed rename leaves the earlier complete file in place.
check "rename fails" $'open B_OK\nflatten B_OK\nsync B_OK\nrename B_IO_ERROR\nsync folder B_OK\nread B_OK' \
	"$(under VRN_FAULT_PATH='*settings*' VRN_FAULT_RENAME=1 VRN_FAULT_ERRNO=EIO)"
cmp -s "$work/good" "$work/settings" || { echo "FAIL: rename fault changed the file" >&2; failures=$((failures + 1)); }

check "read-only" $'open B_READ_ONLY_DEVICE' \
	"$(under VRN_FAULT_PATH='*settings.tmp' VRN_FAULT_OPEN=1 VRN_FAULT_ERRNO=EROFS)"
cmp -s "$work/good" "$work/settings" || { echo "FAIL: open fault changed the file" >&2; failures=$((failures + 1)); }

if [ "$failures" -ne 0 ]; then
	echo "$failures failure(s)" >&2
	exit 1
fi
echo "storage faults: all checks passed"
