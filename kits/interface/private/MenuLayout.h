// MenuLayout.h: the measures of a menu's look, shared by BMenu (layout)
// and BMenuItem (drawing). Kit-internal.
#ifndef _MENU_LAYOUT_H
#define _MENU_LAYOUT_H

#include <InterfaceDefs.h>
#include <SupportDefs.h>

#include <stdio.h>

namespace BPrivate {

// The menu's edge: one line on each side.
const float kMenuBorder = 1.0f;
// Air above the first and below the last item.
const float kMenuVerticalInset = 2.0f;
// Above and below an item's label.
const float kMenuItemVerticalPadding = 2.0f;
// The label's left edge within an item: the check-mark column comes first.
const float kMenuLabelLeft = 20.0f;
// The check mark's left edge within an item.
const float kMenuMarkLeft = 6.0f;
// Between the label and the shortcut or arrow column, and after it.
const float kMenuRightPadding = 10.0f;
// The submenu arrow's tip, from the item's right edge, and its column.
const float kMenuArrowRight = 7.0f;
const float kMenuArrowColumn = 14.0f;
// A separator's whole height.
const float kMenuSeparatorHeight = 8.0f;
// No menu is narrower (Width() value).
const float kMenuMinimumWidth = 60.0f;


// The text shown for a shortcut: the modifiers, then the key in capitals
// ("Alt+Q"; the command key is Alt on these keyboards).
inline void
menu_shortcut_label(char key, uint32 modifiers, char* buffer, size_t size)
{
	char upper = key >= 'a' && key <= 'z' ? (char)(key - 'a' + 'A') : key;
	snprintf(buffer, size, "%s%s%sAlt+%c",
		(modifiers & B_CONTROL_KEY) != 0 ? "Ctrl+" : "",
		(modifiers & B_SHIFT_KEY) != 0 ? "Shift+" : "",
		(modifiers & B_OPTION_KEY) != 0 ? "Win+" : "", upper);
}

} // namespace BPrivate

#endif // _MENU_LAYOUT_H
