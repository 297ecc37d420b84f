// Resources: rc builds a definition into an executable that still runs,
// and BResources / BAppFileInfo read signature, flags, version and icons
// back; damaged files and bad definitions are refused with a reason.
#include <AppFileInfo.h>
#include <Bitmap.h>
#include <File.h>
#include <Resources.h>
#include <Roster.h>

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ResourceFormat.h"

namespace {

// Runs the built helper executable and the built rc as child processes, checks what they print,
// return and leave on disk, and reads resources back through BResources and BAppFileInfo. The
// small helpers turn environment variables into paths, move whole files in and out of strings, and
// run shell commands. The helper executable itself is just read or run; tests that change bytes
// load it into a string and write the result under the temporary directory. Its unchanged bytes
// also serve as the reference that a rebuilt file must equal.
std::string
BuildDir()
{
	const char* dir = getenv("VRN_BUILD_DIR");
	return dir != NULL ? dir : ".";
}


std::string
TempDir()
{
	const char* root = getenv("VRN_TEST_ROOT");
	return root != NULL ? root : "/tmp";
}


std::string
HelperPath()
{
	return BuildDir() + "/tests/ResourceTestApp";
}


std::string
RcPath()
{
	return BuildDir() + "/bin/rc";
}


// Reads in binary mode, so zero bytes survive. A file that cannot be opened gives an empty string
// instead of an error, so it shows up only when the caller compares the contents.
std::string
ReadAll(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream buffer;
	buffer << in.rdbuf();
	return buffer.str();
}


void
WriteAll(const std::string& path, const std::string& contents, mode_t mode)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out << contents;
	out.close();
	// Setting the mode after the write makes it exact whatever the umask is, and also when the
	// path already existed with another mode.
	chmod(path.c_str(), mode);
}


// Runs a shell command; its output goes to *output.
int
RunCommand(const std::string& command, std::string* output = NULL)
{
	// Standard error is merged into the pipe because rc's messages are searched in this same
	// output.
	FILE* pipe = popen((command + " 2>&1").c_str(), "r");
	if (pipe == NULL)
		return -1;
	char buffer[4096];
	std::string text;
	size_t read;
	// The pipe is drained to its end before pclose() waits; a child with much output could
	// otherwise be stopped by a closed pipe.
	while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
		text.append(buffer, read);
	int status = pclose(pipe);
	if (output != NULL)
		*output = text;
	// An exit code lies between 0 and 255, so -1 marks a command that could not be started or that
	// a signal ended.
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}


// Keeps the file and the BAppFileInfo that reads it together. fFile is declared before fInfo, so
// it is constructed first and destroyed last, and the pointer handed to SetTo() stays valid for as
// long as fInfo exists.
class AppInfoReader {
public:
	AppInfoReader(const std::string& path)
		:
		fFile(path.c_str(), B_READ_ONLY)
	{
		fStatus = fInfo.SetTo(&fFile);
	}

	// The result of SetTo(), not of opening the file; tests check it before they rely on fInfo.
	status_t		fStatus;
	BFile			fFile;
	BAppFileInfo	fInfo;
};

} // namespace


TEST(ResourcesTest, TheExecutableStillRuns)
{
	std::string output;
	ASSERT_EQ(RunCommand(HelperPath(), &output), 0);
	EXPECT_EQ(output, "resource test app ran\n");
}


TEST(ResourcesTest, AppFileInfoReadsEverything)
{
	AppInfoReader reader(HelperPath());
	ASSERT_EQ(reader.fStatus, B_OK);
	BAppFileInfo& info = reader.fInfo;

	char signature[B_MIME_TYPE_LENGTH];
	ASSERT_EQ(info.GetSignature(signature), B_OK);
	EXPECT_STREQ(signature, "application/x-vnd.Vrennel-ResourceTest");
	char type[B_MIME_TYPE_LENGTH];
	ASSERT_EQ(info.GetType(type), B_OK);
	EXPECT_STREQ(type, "application/x-vnd.Be-elfexecutable");
	uint32 flags = 0;
	ASSERT_EQ(info.GetAppFlags(&flags), B_OK);
	EXPECT_EQ(flags, (uint32)(B_MULTIPLE_LAUNCH | B_BACKGROUND_APP));

	version_info version;
	// The helper carries an application version but no system version, which is why the second
	// query below must fail with B_NAME_NOT_FOUND.
	ASSERT_EQ(info.GetVersionInfo(&version, B_APP_VERSION_KIND), B_OK);
	EXPECT_EQ(version.major, 2u);
	EXPECT_EQ(version.middle, 3u);
	EXPECT_EQ(version.minor, 4u);
	EXPECT_EQ(version.variety, (uint32)B_APPV_FINAL);
	EXPECT_EQ(version.internal, 6u);
	EXPECT_STREQ(version.short_info, "Test 2.3.4");
	EXPECT_STREQ(version.long_info,
		"The \"resource test\" helper, version 2.3.4.");
	EXPECT_EQ(info.GetVersionInfo(&version, B_SYSTEM_VERSION_KIND),
		B_NAME_NOT_FOUND);

	// The drawn mini icon, pixel by pixel.
	BBitmap mini(BRect(0, 0, 15, 15), B_CMAP8);
	ASSERT_EQ(info.GetIcon(&mini, B_MINI_ICON), B_OK);
	// One byte per pixel and 16 per row, so row y, column x is at y * 16 + x. In the system
	// palette 212 is red (32 + 36 * 5), 0 black and 31 white; the checks walk down the diagonal
	// from the red corner to the opposite one.
	const uint8* bits = (const uint8*)mini.Bits();
	EXPECT_EQ(bits[0], 212);
	EXPECT_EQ(bits[16 + 1], B_TRANSPARENT_MAGIC_CMAP8);
	EXPECT_EQ(bits[2 * 16 + 2], 0);
	EXPECT_EQ(bits[3 * 16 + 3], 31);
	EXPECT_EQ(bits[15 * 16 + 15], 212);

	// The large icon into a 32-bit bitmap: transparent stays transparent.
	BBitmap large(BRect(0, 0, 31, 31), B_RGBA32);
	ASSERT_EQ(info.GetIcon(&large, B_LARGE_ICON), B_OK);
	const uint8* pixel = (const uint8*)large.Bits();
	EXPECT_EQ(pixel[0], 255);
	EXPECT_EQ(pixel[3], 255);
	// Row 5, column 5 at four bytes per pixel. With 128 bytes per row this is offset 660, and the
	// byte at +3 is the alpha, which must be 0 where the icon is transparent.
	const uint8* inside = pixel + 5 * large.BytesPerRow() + 5 * 4;
	EXPECT_EQ(inside[3], 0);

	// Bitmaps that cannot hold the icon.
	BBitmap wrongSize(BRect(0, 0, 15, 15), B_CMAP8);
	// The large icon is 32 by 32, so a 16 by 16 bitmap is refused, neither scaled into nor partly
	// filled.
	EXPECT_EQ(info.GetIcon(&wrongSize, B_LARGE_ICON), B_BAD_VALUE);
	BBitmap wrongSpace(BRect(0, 0, 15, 15), B_GRAY8);
	EXPECT_EQ(info.GetIcon(&wrongSpace, B_MINI_ICON), B_BAD_VALUE);
	EXPECT_EQ(info.GetIcon(NULL, B_MINI_ICON), B_BAD_VALUE);
	EXPECT_EQ(info.GetSignature(NULL), B_BAD_VALUE);
}


TEST(ResourcesTest, BResourcesFindsByIdNameAndIndex)
{
	BFile file(HelperPath().c_str(), B_READ_ONLY);
	BResources resources(&file);
	ASSERT_EQ(resources.InitCheck(), B_OK);
	size_t size = 0;
	const uint8* data = (const uint8*)resources.LoadResource('DATA', 5,
		&size);
	ASSERT_NE(data, nullptr);
	const uint8 expected[] = {0, 1, 2, 't', 'e', 'x', 't', 0, 2, 1, 0, 0};
	ASSERT_EQ(size, sizeof(expected));
	EXPECT_EQ(memcmp(data, expected, size), 0);
	// Looking up by name must give the same pointer as looking up by id, not a second copy of the
	// data.
	EXPECT_EQ(resources.LoadResource('DATA', "test:blob", &size), data);
	EXPECT_TRUE(resources.HasResource('MICN', "BEOS:M:STD_ICON"));
	EXPECT_FALSE(resources.HasResource('DATA', 6));
	EXPECT_EQ(resources.LoadResource('NONE', 1, &size), nullptr);

	int32 count = 0;
	type_code type;
	int32 id;
	const char* name;
	size_t length;
	// count is both the index asked for and the tally; the loop ends at the first index that has
	// no resource.
	while (resources.GetResourceInfo(count, &type, &id, &name, &length))
		count++;
	EXPECT_EQ(count, 7);
	// With a type given, the index counts from zero among resources of that type, so 1 selects the
	// second 'MIMS' entry.
	ASSERT_TRUE(resources.GetResourceInfo((type_code)'MIMS', 1, &id, &name,
		&length));
	EXPECT_EQ(id, 2);
	EXPECT_STREQ(name, "BEOS:TYPE");

	char partial[4];
	// Offset 3 and length 4 select bytes 3 to 6 of the twelve above, the letters "text". An offset
	// past the end reads 0 bytes, while an unknown id is an error.
	EXPECT_EQ(resources.ReadResource('DATA', 5, partial, 3, 4), 4);
	EXPECT_EQ(memcmp(partial, "text", 4), 0);
	EXPECT_EQ(resources.ReadResource('DATA', 5, partial, 100, 4), 0);
	EXPECT_EQ(resources.ReadResource('DATA', 9, partial, 0, 4), B_BAD_VALUE);
}


TEST(ResourcesTest, AppendingTwiceReplaces)
{
	std::string copy = TempDir() + "/twice";
	std::string original = ReadAll(HelperPath());
	// The copy already carries resources, so --append has to replace the existing section. Adding
	// a second one would make the file longer than the original.
	WriteAll(copy, original, 0755);
	std::string definition = std::string(getenv("VRN_SOURCE_DIR"))
		+ "/tests/kits/interface/resource/resources/TestApp.rdef";
	ASSERT_EQ(RunCommand(RcPath() + " -o " + copy + " --append " + definition), 0);
	// Byte equality requires rc to produce the same output each time from the same definition.
	// Comparing inside EXPECT_TRUE keeps a failure from printing two whole executables.
	EXPECT_TRUE(ReadAll(copy) == original);
	struct stat st;
	ASSERT_EQ(stat(copy.c_str(), &st), 0);
	// rc must leave the permission bits alone, or the copy could not be run below.
	EXPECT_EQ(st.st_mode & 0777, 0755u);
	std::string output;
	EXPECT_EQ(RunCommand(copy, &output), 0);
	EXPECT_EQ(output, "resource test app ran\n");

	std::string listing;
	ASSERT_EQ(RunCommand(RcPath() + " --list " + copy, &listing), 0);
	EXPECT_NE(listing.find("'MICN' 101 \"BEOS:M:STD_ICON\" 256 bytes"),
		std::string::npos) << listing;
}


TEST(ResourcesTest, FilesWithoutResources)
{
	std::string plain = TempDir() + "/plain";
	WriteAll(plain, "no resources in here, just text\n", 0644);
	AppInfoReader reader(plain);
	// Having no resources is not an error for SetTo(); each query then reports B_NAME_NOT_FOUND by
	// itself.
	ASSERT_EQ(reader.fStatus, B_OK);
	char signature[B_MIME_TYPE_LENGTH];
	EXPECT_EQ(reader.fInfo.GetSignature(signature), B_NAME_NOT_FOUND);
	BBitmap mini(BRect(0, 0, 15, 15), B_CMAP8);
	EXPECT_EQ(reader.fInfo.GetIcon(&mini, B_MINI_ICON), B_NAME_NOT_FOUND);

	// An empty file is shorter than any trailer and still counts as a file without resources, not
	// as a damaged one.
	std::string empty = TempDir() + "/empty";
	WriteAll(empty, "", 0644);
	AppInfoReader emptyReader(empty);
	EXPECT_EQ(emptyReader.fStatus, B_OK);

	BAppFileInfo unset;
	uint32 flags;
	// B_NO_INIT tells an object that was never attached to a file from one whose file merely lacks
	// the resource.
	EXPECT_EQ(unset.GetAppFlags(&flags), B_NO_INIT);
	EXPECT_EQ(unset.SetTo(NULL), B_BAD_VALUE);
	BFile missing("/nonexistent/file", B_READ_ONLY);
	EXPECT_EQ(unset.SetTo(&missing), B_BAD_VALUE);
	BResources writable;
	BFile file(plain.c_str(), B_READ_ONLY);
	EXPECT_EQ(writable.SetTo(&file, true), B_UNSUPPORTED);
}


TEST(ResourcesTest, DamagedResourcesAreRefused)
{
	using namespace BPrivate;
	std::string original = ReadAll(HelperPath());
	ASSERT_GT(original.size(), kTrailerSize);
	// The trailer is the last kTrailerSize bytes of the file. It must parse as valid here, since
	// the table position used by the cases comes from it.
	size_t trailer = original.size() - kTrailerSize;
	ResourceTrailer parsed = {};
	ASSERT_EQ(parse_trailer((const uint8*)original.data() + trailer,
		original.size(), &parsed), kTrailerValid);
	size_t firstEntry = parsed.tableOffset;

	// Each case spoils one byte, addressed from the start of the trailer or of the first table
	// entry. These distances follow the layout in ResourceFormat.h and have to change with it.
	struct {
		const char*	what;
		size_t		offset;		// byte to change
		uint8		value;
		// When set, offset and value are ignored.
		bool		cut;		// cut the last byte instead
		status_t	expected;
		// Decides which outcome is expected of rc; it is not consulted when expected is B_OK.
		bool		trailerDamaged;
	} cases[] = {
		{"table offset past the end", trailer + 12, 0x7f, false, B_BAD_DATA,
			true},
		{"section start after the table", trailer + 7, 0x10, false,
			B_BAD_DATA, true},
		{"unknown version", trailer + 24, 9, false, B_BAD_DATA, true},
		{"count too large", trailer + 30, 0x01, false, B_BAD_DATA, true},
		{"data offset beyond the table", firstEntry + 16 + 6, 0x01, false,
			B_BAD_DATA, false},
		{"data size beyond the table", firstEntry + 24 + 4, 0x01, false,
			B_BAD_DATA, false},
		{"name offset inside the entries", firstEntry + 8, 0, false,
			B_BAD_DATA, false},
		{"name length past its NUL", firstEntry + 12, 200, false, B_BAD_DATA,
			false},
		{"trailer cut short", 0, 0, true, B_OK, false},
	};
	for (const auto& c : cases) {
		std::string damaged = original;
		// The trailer is found by counting back from the end, so losing one byte shifts every
		// field and the magic no longer matches.
		if (c.cut)
			damaged.resize(damaged.size() - 1);
		else
			damaged[c.offset] = (char)c.value;
		std::string path = TempDir() + "/damaged";
		WriteAll(path, damaged, 0755);
		AppInfoReader reader(path);
		EXPECT_EQ(reader.fStatus, c.expected) << c.what;
		char signature[B_MIME_TYPE_LENGTH];
		if (c.expected == B_OK) {
			// Without its magic the file has no resources at all.
			EXPECT_EQ(reader.fInfo.GetSignature(signature), B_NAME_NOT_FOUND)
				<< c.what;
		} else {
			// A refused SetTo() leaves the object unattached, so queries answer B_NO_INIT instead
			// of values from a damaged table.
			EXPECT_EQ(reader.fInfo.GetSignature(signature), B_NO_INIT)
				<< c.what;
		}
		// rc refuses a file whose trailer is damaged, since it cannot tell
		// where the program ends; a sound trailer with a damaged table is
		// cut off and replaced whole.
		if (c.expected != B_OK) {
			std::string output;
			std::string definition = std::string(getenv("VRN_SOURCE_DIR"))
				+ "/tests/kits/interface/resource/resources/TestApp.rdef";
			int status = RunCommand(RcPath() + " -o " + path + " --append "
				+ definition, &output);
			if (c.trailerDamaged) {
				EXPECT_EQ(status, 1) << c.what;
				// On refusal the file must stay exactly as it was.
				EXPECT_TRUE(ReadAll(path) == damaged) << c.what;
			} else {
				EXPECT_EQ(status, 0) << c.what;
				// Equality with the original shows that the program part was kept and the bad
				// section was replaced, not extended.
				EXPECT_TRUE(ReadAll(path) == original) << c.what;
			}
		}
	}
}


TEST(ResourcesTest, RcReportsBadDefinitions)
{
	struct {
		const char*	what;
		const char*	text;
		const char*	message;
	} cases[] = {
		{"unknown kind", "resource app_colour 3;", ":1: unknown resource kind"},
		{"mini icon too small", "\n\nresource mini_icon $\"ff\";",
			":3: mini_icon needs 256 pixels"},
		{"character not in key",
			"resource mini_icon picture { . = 1 } \"..x\";",
			"character 'x' is not in the picture's key"},
		{"rows of different length",
			"resource large_icon picture { . = 1 } \"..\" \"...\";",
			"rows differ in length"},
		{"twice", "resource app_flags 1;\nresource app_flags 2;",
			":2: resource defined twice (first at line 1)"},
		{"unterminated string", "resource app_signature \"abc",
			":1: unterminated string"},
		{"missing semicolon", "resource app_flags 1", "expected ';'"},
		{"odd hex", "resource(1, 1) $\"abc\";", "odd number of hex digits"},
		{"long short_info",
			"resource app_version { short_info = \"0123456789012345678901234567"
			"890123456789012345678901234567890123456789\" };",
			"short_info is longer than 63 bytes"},
		{"bad version field", "resource app_version { colour = 1 };",
			"unknown version field colour"},
	};
	// The output file starts with known contents that each failing run must leave in place, so rc
	// may not truncate it before the definition has been accepted.
	std::string output = TempDir() + "/out.rsrc";
	WriteAll(output, "previous", 0644);
	for (const auto& c : cases) {
		std::string definition = TempDir() + "/bad.rdef";
		WriteAll(definition, c.text, 0644);
		std::string message;
		EXPECT_EQ(RunCommand(RcPath() + " -o " + output + " " + definition,
			&message), 1) << c.what;
		EXPECT_NE(message.find(c.message), std::string::npos)
			<< c.what << ": " << message;
		EXPECT_EQ(ReadAll(output), "previous") << c.what;
	}
	std::string message;
	EXPECT_EQ(RunCommand(RcPath() + " -o " + output + " /nonexistent.rdef",
		&message), 1);
	// Running rc without arguments fails with the same exit code as a bad definition.
	EXPECT_EQ(RunCommand(RcPath(), &message), 1);
}


TEST(ResourcesTest, ResourceFileOfItsOwn)
{
	std::string definition = TempDir() + "/own.rdef";
	WriteAll(definition, "resource app_signature \"application/x-own\";\n"
		"resource app_flags 8;", 0644);
	std::string file = TempDir() + "/own.rsrc";
	// Without --append the output holds resources and no program, and the same reader must accept
	// it. The flags value 8 in the definition is expected back as B_ARGV_ONLY.
	ASSERT_EQ(RunCommand(RcPath() + " -o " + file + " " + definition), 0);
	AppInfoReader reader(file);
	ASSERT_EQ(reader.fStatus, B_OK);
	char signature[B_MIME_TYPE_LENGTH];
	ASSERT_EQ(reader.fInfo.GetSignature(signature), B_OK);
	EXPECT_STREQ(signature, "application/x-own");
	uint32 flags;
	ASSERT_EQ(reader.fInfo.GetAppFlags(&flags), B_OK);
	EXPECT_EQ(flags, (uint32)B_ARGV_ONLY);
}
