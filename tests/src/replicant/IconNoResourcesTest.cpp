// IconNoResourcesTest.cpp: the tray icon built by a program whose file
// carries no resources. Fetching the mini icon fails at the last step, and
// the bitmap keeps what it held when it was created.
#include <Bitmap.h>
#include <Message.h>

#include <gtest/gtest.h>

#include "VRNIcon.h"

TEST(IconWithoutResources, BitmapKeepsItsFirstContent)
{
	VRNIcon* icon = new VRNIcon();
	BMessage archive;
	ASSERT_EQ(B_OK, icon->Archive(&archive, true));
	BMessage iconArchive;
	ASSERT_EQ(B_OK, archive.FindMessage("icon", &iconArchive));
	BBitmap drawn(&iconArchive);
	ASSERT_TRUE(drawn.IsValid());
	EXPECT_EQ(BRect(0, 0, 15, 15), drawn.Bounds());
	EXPECT_EQ(B_CMAP8, drawn.ColorSpace());

	// A new bitmap's bits are zero: palette index 0 everywhere.
	const uint8* bits = (const uint8*)drawn.Bits();
	for (int32 i = 0; i < drawn.BitsLength(); i++)
		ASSERT_EQ(0, bits[i]) << "byte " << i;
	delete icon;
}
