// Pop3Server.h: the Dovecot POP3 and IMAP server of
// tests/support/pop3/pop3-server, for GoogleTest cases. Header-only.
//
//   Pop3Server server;
//   ASSERT_TRUE(server.Start("u1:pw1 u2:pw2", true)) << server.Error();
//   server.Deliver("u1", 3);
//   ... connect to "localhost:" + std::to_string(server.Port()) (STLS), or
//   "pop3s://localhost:" + std::to_string(server.TlsPort()), or the same
//   mailboxes over "imap://localhost:" + std::to_string(server.ImapPort())
//   (STARTTLS) and "imaps://localhost:" + ..ImapsPort(), trusting
//   server.CAFile() ...
//   // the destructor stops the server
//
// The server lives in a folder of its own under the test's temporary folder
// (VRN_TEST_ROOT from tests/support/isolate, else TMPDIR). The script is
// found through VRN_SOURCE_DIR, which vrn_add_gtest sets. Not thread-safe:
// use one object from one thread.
#ifndef _POP3_SERVER_H
#define _POP3_SERVER_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

class Pop3Server {
public:
	Pop3Server() : fPort(0), fTlsPort(0), fImapPort(0), fImapsPort(0),
		fRunning(false) {}
	~Pop3Server() { Stop(); }

	// Starts Dovecot with the users ("name:password ..."); with tls, STLS on
	// Port() (login only after STLS) and implicit TLS on TlsPort(). With
	// fastLogin, in Dovecot's high-performance login mode: one long-lived
	// login process for every connection (pop3-server --fast-login).
	bool Start(const std::string& users, bool tls, bool fastLogin = false)
	{
		if (fDir.empty()) {
			const char* root = getenv("VRN_TEST_ROOT");
			if (root == NULL)
				root = getenv("TMPDIR");
			std::string base = std::string(root != NULL ? root : "/tmp")
				+ "/pop3.XXXXXX";
			if (mkdtemp(&base[0]) == NULL) {
				fError = "cannot make the server's folder";
				return false;
			}
			fDir = base;
		}
		std::string output;
		std::string command = Quote(Script()) + " start " + Quote(fDir)
			+ " --users " + Quote(users) + (tls ? " --tls" : "")
			+ (fastLogin ? " --fast-login" : "");
		if (!Run(command, &output)) {
			fError = "pop3-server start failed: " + output;
			return false;
		}
		fRunning = true;
		std::istringstream lines(output);
		std::string line;
		while (std::getline(lines, line)) {
			if (line.compare(0, 5, "pop3=") == 0)
				fPort = atoi(line.c_str() + 5);
			else if (line.compare(0, 6, "pop3s=") == 0)
				fTlsPort = atoi(line.c_str() + 6);
			else if (line.compare(0, 5, "imap=") == 0)
				fImapPort = atoi(line.c_str() + 5);
			else if (line.compare(0, 6, "imaps=") == 0)
				fImapsPort = atoi(line.c_str() + 6);
		}
		if (fPort == 0) {
			fError = "pop3-server printed no port: " + output;
			return false;
		}
		return true;
	}

	bool Deliver(const std::string& user, int count)
	{
		std::string output;
		return Run(Quote(Script()) + " deliver " + Quote(fDir) + " "
			+ Quote(user) + " " + std::to_string(count), &output);
	}

	// on: the user's logins fail with Dovecot's "-ERR [SYS/TEMP] ...",
	// whatever the password; off: they work again.
	bool TempFail(const std::string& user, bool on)
	{
		std::string output;
		return Run(Quote(Script()) + " tempfail " + Quote(fDir) + " "
			+ Quote(user) + (on ? " on" : " off"), &output);
	}

	void Stop()
	{
		if (!fRunning)
			return;
		std::string output;
		Run(Quote(Script()) + " stop " + Quote(fDir), &output);
		fRunning = false;
	}

	int Port() const { return fPort; }
	int TlsPort() const { return fTlsPort; }
	int ImapPort() const { return fImapPort; }
	int ImapsPort() const { return fImapsPort; }
	const std::string& Dir() const { return fDir; }
	std::string CAFile() const { return fDir + "/tls/ca.crt"; }
	const std::string& Error() const { return fError; }

	// Dovecot's log, e.g. to see that a login used TLS (", TLS,").
	std::string Log() const
	{
		std::ifstream file(fDir + "/log/dovecot.log");
		std::stringstream text;
		text << file.rdbuf();
		return text.str();
	}

	static std::string Script()
	{
		const char* source = getenv("VRN_SOURCE_DIR");
		return std::string(source != NULL ? source : ".")
			+ "/tests/support/pop3/pop3-server";
	}

private:
	static std::string Quote(const std::string& text)
	{
		std::string quoted = "'";
		for (char c : text) {
			if (c == '\'')
				quoted += "'\\''";
			else
				quoted.push_back(c);
		}
		return quoted + "'";
	}

	static bool Run(const std::string& command, std::string* output)
	{
		output->clear();
		FILE* pipe = popen((command + " 2>&1").c_str(), "r");
		if (pipe == NULL)
			return false;
		char buffer[512];
		size_t got;
		while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
			output->append(buffer, got);
		int status = pclose(pipe);
		return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
	}

	std::string	fDir;
	std::string	fError;
	int			fPort;
	int			fTlsPort;
	int			fImapPort;
	int			fImapsPort;
	bool		fRunning;
};

#endif // _POP3_SERVER_H
