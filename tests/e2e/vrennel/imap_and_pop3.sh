# A POP3 account and an IMAP account side by side: one --check through the
# real Deskbar and mail_daemon checks both against the same Dovecot, each
# over its own protocol, counts each one's new mail once, and plays one
# "New E-mail"; the next check counts only what came since.
source "$(dirname "$0")/lib.sh"

start_pop3 "alice:apw bob:bpw"
deliver alice 2
deliver bob 3
start_session
vrennel "$WORK/out" "$WORK/err"
expect_eq "install status" 0 "$VRN_STATUS"
new_account Alice
set_mail_service alice apw
new_account Bob
set_mail_service bob bpw "imap://127.0.0.1:$IMAP_PORT"

pop3_logins() { grep -cF "pop3-login: Info: Login: user=<$1>" "$POP3_DIR/log/dovecot.log"; }
imap_logins() { grep -cF "imap-login: Info: Login: user=<$1>" "$POP3_DIR/log/dovecot.log"; }
checked() {	# USER-AT-HOST COUNT: the session log's line for one check
	[ "$(count_log "mail check: $1: B_OK, $2 new")" -ge "${3:-1}" ]
}
alice_line="alice@127.0.0.1:$POP3_PORT"
bob_line="bob@imap://127.0.0.1:$IMAP_PORT/INBOX"
sounds_before=$(count_log "sound: New E-mail")

note "one cycle checks both accounts"
vrennel "$WORK/out" "$WORK/err" --check
expect_eq "status" 0 "$VRN_STATUS"
wait_until 60 "alice's POP3 check" checked "$alice_line" 2
wait_until 60 "bob's IMAP check" checked "$bob_line" 3
wait_until 30 "the New E-mail sound" log_above "sound: New E-mail" "$sounds_before"
settle_looper
expect_eq "alice over POP3" 1 "$(pop3_logins alice)"
expect_eq "alice never over IMAP" 0 "$(imap_logins alice)"
expect_eq "bob over IMAP" 1 "$(imap_logins bob)"
expect_eq "bob never over POP3" 0 "$(pop3_logins bob)"
expect_eq "one sound for the cycle" $((sounds_before + 1)) \
	"$(count_log "sound: New E-mail")"
# The check only looked: bob's messages are unseen still (Maildir new/).
expect_eq "bob's messages unread" 3 "$(ls "$POP3_DIR/mail/bob/new" | wc -l)"

note "the next cycle counts only what came since"
deliver bob 1
vrennel "$WORK/out" "$WORK/err" --check
wait_until 60 "bob checked again" checked "$bob_line" 1
wait_until 60 "alice checked again" checked "$alice_line" 0
settle_looper
expect_eq "alice checked twice" 2 "$(pop3_logins alice)"
expect_eq "bob checked twice" 2 "$(imap_logins bob)"
echo PASS
