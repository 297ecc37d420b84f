# The installed tree, moved elsewhere after the install, runs the whole flow
# with the build and source trees out of reach: the session starts from the
# installed vrennel-session, the icon comes onto the Deskbar, an account is
# made and checked against Dovecot, autostart goes on and off, and a second
# start starts nothing twice. Only what the tree holds is used: bin/ on
# PATH, the tools from libexec/vrennel.
source "$(dirname "$0")/lib.sh"

note "install, then move the tree"
install_tree "$WORK/first-prefix"
mv "$WORK/first-prefix" "$WORK/moved"
P=$WORK/moved
for command in Vrennel vrennel-email-prefs vrennel-session; do
	[ -x "$P/bin/$command" ] || fail "bin/$command is missing"
done
expect_eq "commands in bin/" "Vrennel vrennel-email-prefs vrennel-session" \
	"$(ls "$P/bin" | tr '\n' ' ' | sed 's/ $//')"
# The libraries loaded by name on first need, beside libbe and libmail.
for library in libbe.so libbe_draw.so libmail.so libmail_secrets.so libvrennel.so; do
	[ -f "$P/lib/vrennel/$library" ] || fail "lib/vrennel/$library is missing"
done
for registry in "$P"/lib/vrennel/registry/apps/*; do
	grep -q '=/' "$registry" && fail "$registry names an absolute path: $(cat "$registry")"
done

# The Dovecot fixture is copied out of the sources, which the flow may not
# see.
cp -r "$S/tests/support/pop3" "$WORK/pop3-fixture"
cp "$S/tests/support/checks.sh" "$WORK/checks.sh"
POP3=$WORK/pop3-fixture/pop3-server

cat >"$WORK/flow.sh" <<'FLOW'
set -uo pipefail
P=$1 WORK=$2 POP3=$3
export PATH=$P/bin:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
HEY=$P/libexec/vrennel/hey
source "$WORK/checks.sh"
items() { "$HEY" application/x-vnd.Be-TSKB DBct --reply 2>/dev/null; }
has_icon() { "$HEY" application/x-vnd.Be-TSKB DBls --reply 2>/dev/null \
	| grep -q 'application/x-vnd.Sorvanti-Vrennel'; }
count_log() { vrennel-session log | grep -cF -- "$1"; }
log_has() { vrennel-session log | grep -qF -- "$1"; }

if [ -n "${VRN_HIDDEN:-}" ]; then
	for hidden in $VRN_HIDDEN; do
		[ -z "$(ls -A "$hidden")" ] || fail "$hidden is still reachable"
	done
fi

out=$("$POP3" start "$WORK/pop3" --users "alice:apw bob:bpw" 2>&1) \
	|| fail "pop3-server start: $out"
PORT=$(printf '%s\n' "$out" | sed -n 's/^pop3=//p')
trap 'vrennel-session stop >/dev/null 2>&1; "$POP3" stop "$WORK/pop3" >/dev/null 2>&1' EXIT

echo "--- the launcher's command: the session and the icon"
vrennel-session start --launch application/x-vnd.Sorvanti-Vrennel \
	>"$WORK/start.out" 2>&1 || fail "vrennel-session start: $(cat "$WORK/start.out")"
grep -q "started application/x-vnd.Be-TSKB" "$WORK/start.out" \
	|| fail "the Deskbar did not start: $(cat "$WORK/start.out")"
wait_until 30 "the icon on the Deskbar" has_icon
vrennel-session status | grep -q '^application/x-vnd.Be-POST team' \
	|| fail "mail_daemon does not run: $(vrennel-session status)"

echo "--- an account, checked against Dovecot"
"$HEY" application/x-vnd.Be-TSKB Bnax data:string=Work -s "Looper=Vrennel Property" \
	>/dev/null || fail "MSG_NEW_ACCOUNT not delivered"
# The new account is stored first, then made active (the "active" field)
# together with a loan, which the switch ends (the "loan" field goes) once
# the mail service holds the account's record: settings written before that
# would be replaced by the switch.
switched_to_work() {
	local file=$XDG_CONFIG_HOME/Sorvanti/Vrennel/property
	grep -q Work "$file" && grep -aq active "$file" && ! grep -aq loan "$file"
}
wait_until 20 "the switch to account Work" switched_to_work
printf 'apw\n' | vrennel-email-prefs set --user alice --password-stdin \
	--host "127.0.0.1:$PORT" --smtp smtp.example.org --check-mail never \
	--sound on >"$WORK/prefs.out" 2>&1 || fail "email-prefs set: $(cat "$WORK/prefs.out")"
"$POP3" deliver "$WORK/pop3" alice 2 || fail "deliver"
Vrennel --check || fail "Vrennel --check exited $?"
wait_until 60 "the check of alice" log_has "mail check: alice@127.0.0.1:$PORT: B_OK, 2 new"
wait_until 20 "the new-mail sound" log_has "New E-mail"

echo "--- autostart"
[ "$(vrennel-session autostart status)" = "autostart off" ] || fail "autostart is not off at first"
vrennel-session autostart on >/dev/null || fail "autostart on"
ENTRY=$XDG_CONFIG_HOME/autostart/vrennel-session.desktop
[ -f "$ENTRY" ] || fail "no autostart entry"
desktop-file-validate "$ENTRY" || fail "the autostart entry does not validate"
grep -qx "Exec=$P/libexec/vrennel/session start --launch application/x-vnd.Sorvanti-Vrennel" "$ENTRY" \
	|| fail "the entry's Exec: $(grep Exec "$ENTRY")"
[ "$(vrennel-session autostart status)" = "autostart on" ] || fail "autostart status after on"

echo "--- a second login: what the entry runs starts nothing twice"
started=$(count_log "session: started")
exec_line=$(sed -n 's/^Exec=//p' "$ENTRY")
$exec_line >"$WORK/second.out" 2>&1 || fail "second start: $(cat "$WORK/second.out")"
expect_eq "services started by the second start" "$started" "$(count_log "session: started")"
sleep 1
expect_eq "Deskbar items after the second start" "$(items)" "$("$HEY" application/x-vnd.Be-TSKB DBct --reply 2>/dev/null)"
[ "$(vrennel-session status | grep -c '^application/x-vnd.Be-TSKB team')" = 1 ] \
	|| fail "more than one Deskbar: $(vrennel-session status)"
[ "$("$HEY" application/x-vnd.Be-TSKB DBls --reply | grep -c Sorvanti-Vrennel)" = 1 ] \
	|| fail "the icon is there more than once"

echo "--- the session from a fresh login restores the icon"
vrennel-session stop >/dev/null || fail "stop"
$exec_line >"$WORK/third.out" 2>&1 || fail "start at login: $(cat "$WORK/third.out")"
wait_until 30 "the icon after a new login" has_icon

vrennel-session autostart off >/dev/null || fail "autostart off"
[ ! -e "$ENTRY" ] || fail "the entry is still there after off"
echo FLOW-OK
FLOW

hidden=
if [ "$(id -u)" = 0 ] && command -v unshare >/dev/null; then
	note "the flow in a mount namespace where the build and the sources are empty"
	hidden="$B $S"
	VRN_HIDDEN="$hidden" unshare -m bash -c '
		for folder in $VRN_HIDDEN; do mount -t tmpfs -o size=1m none "$folder" || exit 3; done
		exec bash "$@"' flow "$WORK/flow.sh" "$P" "$WORK" "$POP3" >"$WORK/flow.out" 2>&1
	status=$?
else
	echo "SKIP (part): not root, so the build tree cannot be hidden; the flow runs beside it"
	bash "$WORK/flow.sh" "$P" "$WORK" "$POP3" >"$WORK/flow.out" 2>&1
	status=$?
fi
cat "$WORK/flow.out"
[ $status -eq 0 ] && grep -q FLOW-OK "$WORK/flow.out" || {
	echo "=== session log" >&2
	"$P/bin/vrennel-session" log >&2
	fail "the flow from the moved tree failed ($status)"
}
echo PASS
