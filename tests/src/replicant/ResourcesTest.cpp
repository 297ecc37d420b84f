// ResourcesTest.cpp: the resources the build attaches to the Vrennel
// executable, read back the way the system reads them.
#include <AppFileInfo.h>
#include <Bitmap.h>
#include <File.h>
#include <Roster.h>

#include <gtest/gtest.h>

#include <string.h>

namespace {

class ResourcesTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		fFile.SetTo(VRN_VRENNEL_EXECUTABLE, B_READ_ONLY);
		ASSERT_EQ(B_OK, fFile.InitCheck()) << VRN_VRENNEL_EXECUTABLE;
		ASSERT_EQ(B_OK, fInfo.SetTo(&fFile));
	}

	BFile			fFile;
	BAppFileInfo	fInfo;
};


// Counts the transparent pixels of an icon and checks its corners are
// transparent, so the tray's colour frames the envelope.
int32
count_transparent(const BBitmap& icon, int32 side)
{
	const uint8* bits = (const uint8*)icon.Bits();
	int32 count = 0;
	for (int32 y = 0; y < side; y++) {
		for (int32 x = 0; x < side; x++) {
			if (bits[y * icon.BytesPerRow() + x] == B_TRANSPARENT_MAGIC_CMAP8)
				count++;
		}
	}
	const int32 corners[][2] = {{0, 0}, {side - 1, 0}, {0, side - 1},
		{side - 1, side - 1}};
	for (const auto& corner : corners) {
		EXPECT_EQ(B_TRANSPARENT_MAGIC_CMAP8,
			bits[corner[1] * icon.BytesPerRow() + corner[0]])
			<< corner[0] << "," << corner[1];
	}
	return count;
}

} // namespace


TEST_F(ResourcesTest, IdentityFlagsAndType)
{
	char text[B_MIME_TYPE_LENGTH];
	ASSERT_EQ(B_OK, fInfo.GetSignature(text));
	EXPECT_STREQ("application/x-vnd.Sorvanti-Vrennel", text);
	ASSERT_EQ(B_OK, fInfo.GetType(text));
	EXPECT_STREQ("application/x-vnd.Be-elfexecutable", text);
	uint32 flags = 0xffffffff;
	ASSERT_EQ(B_OK, fInfo.GetAppFlags(&flags));
	EXPECT_EQ((uint32)(B_SINGLE_LAUNCH | B_BACKGROUND_APP), flags);
	EXPECT_EQ(4u, flags);
}


TEST_F(ResourcesTest, VersionWithDescriptions)
{
	version_info version;
	ASSERT_EQ(B_OK, fInfo.GetVersionInfo(&version, B_APP_VERSION_KIND));
	EXPECT_EQ(1u, version.major);
	EXPECT_EQ(0u, version.middle);
	EXPECT_EQ(0u, version.minor);
	EXPECT_EQ((uint32)B_APPV_FINAL, version.variety);
	EXPECT_GT(strnlen(version.short_info, sizeof(version.short_info)), 0u);
	EXPECT_LT(strnlen(version.short_info, sizeof(version.short_info)),
		sizeof(version.short_info));
	EXPECT_GT(strnlen(version.long_info, sizeof(version.long_info)),
		strnlen(version.short_info, sizeof(version.short_info)));
}


TEST_F(ResourcesTest, IconsWithTransparentSurroundings)
{
	BBitmap large(BRect(0, 0, 31, 31), B_CMAP8);
	ASSERT_EQ(B_OK, fInfo.GetIcon(&large, B_LARGE_ICON));
	int32 transparent = count_transparent(large, 32);
	EXPECT_GT(transparent, 0);
	EXPECT_LT(transparent, 32 * 32 / 2) << "the envelope fills the icon";

	BBitmap mini(BRect(0, 0, 15, 15), B_CMAP8);
	ASSERT_EQ(B_OK, fInfo.GetIcon(&mini, B_MINI_ICON));
	transparent = count_transparent(mini, 16);
	EXPECT_GT(transparent, 0);
	EXPECT_LT(transparent, 16 * 16 / 2);

	// The centre of the tray icon is opaque: the envelope itself.
	const uint8* bits = (const uint8*)mini.Bits();
	EXPECT_NE(B_TRANSPARENT_MAGIC_CMAP8, bits[8 * mini.BytesPerRow() + 8]);

	// The 32-bit form the kits hand out for drawing keeps the same holes.
	BBitmap rgba(BRect(0, 0, 15, 15), B_RGBA32);
	ASSERT_EQ(B_OK, fInfo.GetIcon(&rgba, B_MINI_ICON));
	const uint8* pixels = (const uint8*)rgba.Bits();
	EXPECT_EQ(0, pixels[3]) << "the top-left pixel is see-through";
	EXPECT_EQ(255, pixels[8 * rgba.BytesPerRow() + 8 * 4 + 3]);
}
