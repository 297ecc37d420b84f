#!/usr/bin/env bash
# email-prefs from a shell: show and set, values that do not fit refused
# with nothing changed, the password never printed, settings kept across
# processes, a damaged settings file shown as empty, the application
# running until asked to quit.
set -uo pipefail
prefs="$VRN_BUILD_DIR/bin/email-prefs"
settings="$XDG_CONFIG_HOME/Mail/mail_service"
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

expect_line() {	# OUTPUT LINE
	grep -qxF -- "$2" <<<"$1" || fail "expected line '$2' in:"$'\n'"$1"
}

# Empty settings at first.
out=$("$prefs" show) || fail "show failed"
expect_line "$out" "user name: "
expect_line "$out" "password: not set"
expect_line "$out" "check mail: never"

# A full set, password from standard input.
printf 'Top-Secret-42\n' | "$prefs" set --user alice --password-stdin \
	--host pop3s://pop.example.com:995 --smtp smtp.example.com \
	--check-mail weekdays --interval 600 --begin 08:00 --end 18:30 \
	--sound on --alert off || fail "set failed"
out=$("$prefs" show 2>&1)
expect_line "$out" "user name: alice"
expect_line "$out" "password: set"
expect_line "$out" "POP host: pop3s://pop.example.com:995"
expect_line "$out" "protocol: POP3 over TLS"
expect_line "$out" "SMTP host: smtp.example.com"
expect_line "$out" "check mail: weekdays"
expect_line "$out" "check interval: 600 seconds"
expect_line "$out" "check window: 08:00 to 18:30"
expect_line "$out" "sound on new mail: on"
expect_line "$out" "alert on new mail: off"
grep -q "Top-Secret-42" <<<"$out" && fail "show printed the password"
[ "$(stat -c %a "$settings")" = 600 ] || fail "settings file is not 0600"

# Values that do not fit: refused, exit status 2, nothing changed.
before=$(sha256sum <"$settings")
long32=$(printf 'u%.0s' $(seq 1 32))
long64=$(printf 'h%.0s' $(seq 1 64))
refused=(
	"--user $long32"
	"--host $long64"
	"--smtp $long64"
	"--host pop3://has space"
	"--host smtp://mail.example.com"
	"--host imap://mail.example.com/a*b"
	"--host mail.example.com/INBOX"
	"--host mail.example.com:70000"
	"--check-mail sometimes"
	"--interval 0"
	"--interval 10x"
	"--interval -5"
	"--begin 25:00"
	"--sound loud"
	"--unknown-option"
	"--user"
	"stray-argument"
	"--user bob --check-mail hourly"
)
for args in "${refused[@]}"; do
	# shellcheck disable=SC2086
	err=$("$prefs" set $args 2>&1 </dev/null)
	status=$?
	[ $status -eq 2 ] || fail "set $args: exit status $status, not 2"
	[ -n "$err" ] || fail "set $args: no error message"
	[ "$(sha256sum <"$settings")" = "$before" ] || fail "set $args changed the settings"
done
# A password that does not fit (32 bytes or more) is refused unprinted.
err=$(printf '%s\n' "$long32" | "$prefs" set --password-stdin 2>&1)
[ $? -eq 2 ] || fail "an overlong password was not refused"
grep -q "$long32" <<<"$err" && fail "the refusal printed the password"
[ "$(sha256sum <"$settings")" = "$before" ] || fail "an overlong password changed the settings"
# No password on standard input at all.
"$prefs" set --password-stdin </dev/null 2>/dev/null
[ $? -eq 2 ] || fail "a missing password was not refused"

# One value changed, the rest kept; the other process sees it.
"$prefs" set --check-mail continuously --sound off || fail "second set failed"
out=$("$prefs" show)
expect_line "$out" "check mail: continuously"
expect_line "$out" "sound on new mail: off"
expect_line "$out" "user name: alice"
expect_line "$out" "password: set"

# The IMAP forms are taken, and show says which protocol the daemon speaks.
while read -r host protocol; do
	"$prefs" set --host "$host" || fail "set --host $host failed"
	out=$("$prefs" show)
	expect_line "$out" "POP host: $host"
	expect_line "$out" "protocol: $protocol"
done <<'HOSTS'
imaps://imap.example.com/Lists IMAP over TLS, folder Lists
imap://imap.example.com IMAP (STARTTLS), folder INBOX
imap.example.com:993 IMAP over TLS, folder INBOX
imap.example.com:143/Work IMAP (STARTTLS), folder Work
pop.example.com POP3
HOSTS

# A damaged file shows as empty settings, with a warning, never a crash.
printf 'VRNMAIL\0garbage' >"$settings"
out=$("$prefs" show 2>/tmp/email-prefs-err.$$)
status=$?
err=$(cat /tmp/email-prefs-err.$$); rm -f /tmp/email-prefs-err.$$
[ $status -eq 0 ] || fail "show of a damaged file failed ($status)"
expect_line "$out" "user name: "
expect_line "$out" "password: not set"
grep -q "damaged" <<<"$err" || fail "no warning about the damaged file: $err"

# Alone, it runs as the application until it is asked to quit.
"$prefs" &
pid=$!
for _ in $(seq 1 100); do
	"$VRN_BUILD_DIR/bin/hey" application/x-vnd.Be-mprf _QRQ >/dev/null 2>&1 && break
	sleep 0.1
done
for _ in $(seq 1 50); do
	kill -0 $pid 2>/dev/null || break
	sleep 0.1
done
if kill -0 $pid 2>/dev/null; then
	fail "email-prefs did not quit when asked"
	kill $pid
fi

[ $failures -eq 0 ] && echo "email-prefs: all cases passed"
exit $((failures > 0))
