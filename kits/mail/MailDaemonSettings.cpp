// MailDaemonSettings.cpp: mail_daemon's settings file (MailDaemonSettings.h).

#include "MailDaemonSettings.h"

#include "MailFiles.h"

namespace BPrivate {

namespace {

// Turns the daemon's text of "key = value" lines into a MailDaemonSettings. Loading first resets
// the record to its defaults, then reads the whole file and hands the text to the parser, which
// overwrites just the fields that have a valid line. A bad line costs only itself: it goes into
// the optional problems list and parsing continues, so the record stays usable even when loading
// returns an error.
const size_t kMaxSettingsSize = 64 * 1024;

std::string
Trim(const std::string& text)
{
	size_t begin = text.find_first_not_of(" \t\r");
	if (begin == std::string::npos)
		return std::string();
	size_t end = text.find_last_not_of(" \t\r");
	return text.substr(begin, end - begin + 1);
}


bool
ParseSeconds(const std::string& text, int32* value)
{
	// At most four characters keep the result within 9999, so it cannot overflow before the range
	// check. Leading zeros count towards the length: "0060" gives 60, "00060" is refused.
	if (text.empty() || text.size() > 4)
		return false;
	int32 result = 0;
	for (char c : text) {
		if (c < '0' || c > '9')
			return false;
		result = result * 10 + (c - '0');
	}
	if (result < 1 || result > kMaxMailTimeout)
		return false;
	*value = result;
	return true;
}

}	// namespace


MailDaemonSettings::MailDaemonSettings()
	:
	connectTimeout(kDefaultConnectTimeout),
	responseTimeout(kDefaultResponseTimeout),
	checkTimeout(kDefaultCheckTimeout)
{
}


bigtime_t
MailDaemonSettings::ReplyTimeout() const
{
	// In microseconds: a checkTimeout of 60 gives 125000000. The cast must come before the
	// multiplication, since 2 * 3600 * 1000000 does not fit in an int32.
	return 2 * (bigtime_t)checkTimeout * 1000000 + 5000000;
}


void
ParseMailDaemonSettings(const std::string& text, MailDaemonSettings* settings,
	std::vector<std::string>* problems)
{
	*settings = MailDaemonSettings();
	size_t position = 0;
	int lineNumber = 0;
	// When the last line has no newline, end is text.size(), so position passes it by one and the
	// loop stops.
	while (position <= text.size()) {
		size_t end = text.find('\n', position);
		if (end == std::string::npos)
			end = text.size();
		std::string line = Trim(text.substr(position, end - position));
		position = end + 1;
		lineNumber++;
		if (line.empty() || line[0] == '#')
			continue;

		std::string problem;
		// Splitting at the first '=' lets a value, such as a path, contain more of them.
		size_t equals = line.find('=');
		if (equals == std::string::npos) {
			problem = "not \"key = value\"";
		} else {
			std::string key = Trim(line.substr(0, equals));
			std::string value = Trim(line.substr(equals + 1));
			int32 seconds;
			if (key == "connect_timeout" || key == "response_timeout"
				|| key == "check_timeout") {
				if (!ParseSeconds(value, &seconds)) {
					problem = key + " must be whole seconds from 1 to 3600";
				} else if (key == "connect_timeout") {
					settings->connectTimeout = seconds;
				} else if (key == "response_timeout") {
					settings->responseTimeout = seconds;
				} else {
					settings->checkTimeout = seconds;
				}
			} else if (key == "ca_file") {
				if (value.empty() || value[0] != '/')
					problem = "ca_file must be an absolute path";
				else
					settings->caFile = value;
			} else {
				problem = "unknown key \"" + key + "\"";
			}
		}
		if (!problem.empty() && problems != NULL) {
			problems->push_back("line " + std::to_string(lineNumber) + ": "
				+ problem);
		}
	}
}


status_t
LoadMailDaemonSettings(MailDaemonSettings* settings,
	std::vector<std::string>* problems)
{
	*settings = MailDaemonSettings();
	std::string path = MailDaemonSettingsPath();
	if (path.empty())
		return B_OK;
	std::string text;
	status_t status = ReadSmallFile(path, kMaxSettingsSize, &text);
	if (status == B_ENTRY_NOT_FOUND)
		return B_OK;
	if (status != B_OK) {
		if (problems != NULL)
			problems->push_back("cannot read " + path);
		return status;
	}
	ParseMailDaemonSettings(text, settings, problems);
	return B_OK;
}

}	// namespace BPrivate
