// StorageDefs.h: limits and open modes of the storage kit.
#ifndef _STORAGE_DEFS_H
#define _STORAGE_DEFS_H

#include <SupportDefs.h>

#define B_FILE_NAME_LENGTH 256
#define B_PATH_NAME_LENGTH 1024
#define B_ATTR_NAME_LENGTH (B_FILE_NAME_LENGTH - 1)

// Open modes of BFile::SetTo.
#define B_READ_ONLY 0x0000
#define B_WRITE_ONLY 0x0001
#define B_READ_WRITE 0x0002
#define B_CREATE_FILE 0x0200
#define B_ERASE_FILE 0x0400
#define B_FAIL_IF_EXISTS 0x0800
#define B_OPEN_AT_END 0x1000

#endif // _STORAGE_DEFS_H
