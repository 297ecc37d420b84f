# The Debian package: cpack -G DEB builds it from the build tree, lintian
# reports no error, dpkg installs it (its dependencies computed by
# dpkg-shlibdeps are met on this machine), the installed launcher's command
# starts the session and puts the icon on the Deskbar, and dpkg removes the
# package without a trace.
source "$(dirname "$0")/lib.sh"

if [ "$(id -u)" != 0 ]; then
	echo "SKIP: installing a .deb needs root (dpkg -i); run the test as root"
	exit 0
fi
# Test runs of other build trees on this machine install the same package:
# one at a time.
exec 9>/tmp/vrennel-debian-package-test.lock
flock -w 240 9 || fail "another run of this test held the package lock for 240s"
if dpkg-query -W -f='${Status}' vrennel 2>/dev/null | grep -q "install ok installed"; then
	echo "SKIP: a vrennel package is installed on this machine already; not touching it"
	exit 0
fi

note "cpack"
# A build folder of the test's own for CPack's staging, so tests running in
# parallel never share it.
mkdir -p "$WORK/cpack"
(cd "$WORK/cpack" && cpack -G DEB --config "$B/CPackConfig.cmake" -B "$WORK/cpack") \
	>"$WORK/cpack.out" 2>&1 || fail "cpack: $(tail -n 30 "$WORK/cpack.out")"
deb=$(ls "$WORK"/cpack/vrennel_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "cpack made no .deb: $(tail -n 30 "$WORK/cpack.out")"

note "the package's control data"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libcurl4 libcairo2; do
	printf '%s\n' "$depends" | grep -q "$library" \
		|| fail "Depends lacks $library (shlibdeps): $depends"
done
dpkg-deb -c "$deb" >"$WORK/contents"
for path in ./usr/bin/Vrennel ./usr/bin/vrennel-session ./usr/bin/vrennel-email-prefs \
		./usr/share/applications/vrennel.desktop ./usr/share/doc/vrennel/copyright; do
	grep -q " $path" "$WORK/contents" || fail "the package lacks $path"
done

note "lintian"
lintian --tag-display-limit 0 "$deb" >"$WORK/lintian.out" 2>&1
grep '^E: ' "$WORK/lintian.out" && fail "lintian reports errors (above)"
cat "$WORK/lintian.out"

note "dpkg -i"
cleanup_package() {
	/usr/bin/vrennel-session stop >/dev/null 2>&1
	dpkg -r vrennel >/dev/null 2>&1
}
trap cleanup_package EXIT
# dpkg refuses at once while apt or dpkg runs elsewhere; wait for it.
dpkg_waiting() {
	local out=$1; shift
	local deadline=$((SECONDS + 120))
	until dpkg "$@" >"$out" 2>&1; do
		grep -qi 'lock' "$out" && [ $SECONDS -lt $deadline ] || return 1
		sleep 1
	done
}
dpkg_waiting "$WORK/dpkg-i.out" -i "$deb" || fail "dpkg -i: $(cat "$WORK/dpkg-i.out")"
launcher=$(sed -n 's/^Exec=//p' /usr/share/applications/vrennel.desktop)
$launcher >"$WORK/start.out" 2>&1 || fail "the launcher's $launcher: $(cat "$WORK/start.out")"
HEY=$(ls /usr/lib*/vrennel/../../libexec/vrennel/hey /usr/libexec/vrennel/hey 2>/dev/null | head -n 1)
[ -x "$HEY" ] || fail "no hey in the package's libexec folder"
has_icon() { "$HEY" application/x-vnd.Be-TSKB DBls --reply 2>/dev/null \
	| grep -q 'application/x-vnd.Sorvanti-Vrennel'; }
wait_until 30 "the icon on the installed Deskbar" has_icon
/usr/bin/Vrennel --every=600 || fail "the installed Vrennel --every=600 exited $?"
/usr/bin/vrennel-session stop >/dev/null || fail "vrennel-session stop"
# The stripped executable still carries its resources (its icons).
"$B/bin/rc" --list /usr/bin/Vrennel | grep -q 'MICN' \
	|| fail "the installed Vrennel lost its resources: $("$B/bin/rc" --list /usr/bin/Vrennel)"
vrennel-session status >/dev/null || fail "the installed vrennel-session does not run"

note "dpkg -r"
dpkg_waiting "$WORK/dpkg-r.out" -r vrennel || fail "dpkg -r: $(cat "$WORK/dpkg-r.out")"
trap - EXIT
left=$(dpkg-deb -c "$deb" | awk '{print substr($6, 2)}' | while read -r path; do
	[ -f "$path" ] || [ -L "$path" ] && echo "$path"
done)
[ -z "$left" ] || fail "files left after dpkg -r: $left"
echo PASS
