// StandInServer.h: runs a stand-in server of tests/kits/servers/mail_daemon
// (pop3-standin by default, or imap-standin) in one mode for the length of
// a test (killed in the destructor).
#ifndef _STAND_IN_SERVER_H
#define _STAND_IN_SERVER_H

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

class StandInServer {
public:
	StandInServer() : fPid(-1), fPort(0) {}
	~StandInServer()
	{
		if (fPid > 0) {
			kill(fPid, SIGKILL);
			waitpid(fPid, NULL, 0);
		}
	}

	bool Start(const char* mode, const char* address = "127.0.0.1",
		const char* program = "pop3-standin")
	{
		const char* source = getenv("VRN_SOURCE_DIR");
		std::string script = std::string(source != NULL ? source : ".")
			+ "/tests/kits/servers/mail_daemon/" + program;
		int fds[2];
		if (pipe(fds) != 0)
			return false;
		fPid = fork();
		if (fPid < 0)
			return false;
		if (fPid == 0) {
			dup2(fds[1], 1);
			close(fds[0]);
			close(fds[1]);
			execlp("python3", "python3", script.c_str(), mode, address,
				(char*)NULL);
			_exit(127);
		}
		close(fds[1]);
		// The first line is the port; the pipe is closed by the server's
		// exit, so this cannot hang on a server that failed.
		FILE* output = fdopen(fds[0], "r");
		char line[32] = "";
		if (output == NULL || fgets(line, sizeof(line), output) == NULL) {
			if (output != NULL)
				fclose(output);
			return false;
		}
		fclose(output);
		fPort = atoi(line);
		return fPort > 0;
	}

	int Port() const { return fPort; }

private:
	pid_t	fPid;
	int		fPort;
};

#endif // _STAND_IN_SERVER_H
