// The host's published file-system plugin interface and its content extension: the
// codes, flags, records and function types that the exports follow.
#pragma once
#include "platform/win32.h"

// Result codes returned by FsGetFile and FsGetFileW; the exports use FS_FILE_READERROR and
// FS_FILE_WRITEERROR for their own early failures.
#define FS_FILE_OK 0
#define FS_FILE_EXISTS 1
#define FS_FILE_NOTFOUND 2
#define FS_FILE_READERROR 3
#define FS_FILE_WRITEERROR 4
#define FS_FILE_USERABORT 5
#define FS_FILE_NOTSUPPORTED 6
#define FS_FILE_EXISTSRESUMEALLOWED 7

// Results of FsExecuteFile. FS_EXEC_SYMLINK tells the host to go to the name written back into
// RemoteName.
#define FS_EXEC_OK 0
#define FS_EXEC_ERROR 1
#define FS_EXEC_YOURSELF -1
#define FS_EXEC_SYMLINK -2

// These are single bits, so the CopyFlags passed to FsGetFile can combine them.
#define FS_COPYFLAGS_OVERWRITE 1
#define FS_COPYFLAGS_RESUME 2
#define FS_COPYFLAGS_MOVE 4

// FsStatusInfo receives START or END in InfoStartEnd and one of the operation codes in
// InfoOperation.
#define FS_STATUS_START 0
#define FS_STATUS_END 1
#define FS_STATUS_OP_LIST 1
#define FS_STATUS_OP_GET_SINGLE 2
#define FS_STATUS_OP_GET_MULTI 3
#define FS_STATUS_OP_DELETE 8

// Bits of ExtractFlags, followed by the two results of FsExtractCustomIcon.
#define FS_ICONFLAG_SMALL 1
#define FS_ICONFLAG_BACKGROUND 2
#define FS_ICON_USEDEFAULT 0
#define FS_ICON_EXTRACTED 1

// ft_nomorefields ends the field list in FsContentGetSupportedField, while ft_delayed is a value
// result, so the two share 0 without clashing. The negative codes report failures of a value
// request.
#define ft_nomorefields 0
#define ft_numeric_32 1
#define ft_numeric_64 2
#define ft_boolean 6
#define ft_string 8
#define ft_datetime 10
#define ft_nosuchfield -1
#define ft_fileerror -2
#define ft_fieldempty -3
#define ft_delayed 0

// The first is a bit of the flags argument of FsContentGetValue; contflags_edit is a field flag.
#define CONTENT_DELAYIFSLOW 1
#define contflags_edit 1

// What the host tells the plugin right after FsInit: its interface version and the
// path of its own settings file for plugins (a narrow text in the ANSI code page).
struct FsDefaultParamStruct {
    // Set by the host to the size of the record it passes.
    int size;
    DWORD PluginInterfaceVersionLow;
    DWORD PluginInterfaceVersionHi;
    // A fixed narrow buffer; FsSetDefaultParams does not rely on it being terminated.
    char DefaultIniName[MAX_PATH];
};

// The file size is split into low and high DWORDs. FsGetFileW leaves its RemoteInfoStruct argument
// unnamed and unread.
struct RemoteInfoStruct {
    DWORD SizeLow;
    DWORD SizeHigh;
    FILETIME LastWriteTime;
    int Attr;
};

// FsInit and FsInitW store these callback types in globals for later use.
typedef int(WINAPI* tProgressProc)(int PluginNr, char* SourceName, char* TargetName,
                                   int PercentDone);
typedef int(WINAPI* tProgressProcW)(int PluginNr, WCHAR* SourceName, WCHAR* TargetName,
                                    int PercentDone);
typedef void(WINAPI* tLogProc)(int PluginNr, int MsgType, char* LogString);
typedef void(WINAPI* tLogProcW)(int PluginNr, int MsgType, WCHAR* LogString);
typedef BOOL(WINAPI* tRequestProc)(int PluginNr, int RequestType, char* CustomTitle,
                                   char* CustomText, char* ReturnedText, int maxlen);
typedef BOOL(WINAPI* tRequestProcW)(int PluginNr, int RequestType, WCHAR* CustomTitle,
                                    WCHAR* CustomText, WCHAR* ReturnedText, int maxlen);

// The exports' function types, as the host calls them.
typedef int(WINAPI* tFsInit)(int, tProgressProc, tLogProc, tRequestProc);
typedef int(WINAPI* tFsInitW)(int, tProgressProcW, tLogProcW, tRequestProcW);
typedef HANDLE(WINAPI* tFsFindFirst)(char*, WIN32_FIND_DATAA*);
typedef HANDLE(WINAPI* tFsFindFirstW)(WCHAR*, WIN32_FIND_DATAW*);
typedef BOOL(WINAPI* tFsFindNext)(HANDLE, WIN32_FIND_DATAA*);
typedef BOOL(WINAPI* tFsFindNextW)(HANDLE, WIN32_FIND_DATAW*);
typedef int(WINAPI* tFsFindClose)(HANDLE);
typedef int(WINAPI* tFsExecuteFile)(HWND, char*, char*);
typedef int(WINAPI* tFsExecuteFileW)(HWND, WCHAR*, WCHAR*);
typedef int(WINAPI* tFsGetFile)(char*, char*, int, RemoteInfoStruct*);
typedef int(WINAPI* tFsGetFileW)(WCHAR*, WCHAR*, int, RemoteInfoStruct*);
typedef void(WINAPI* tFsGetDefRootName)(char*, int);
typedef int(WINAPI* tFsExtractCustomIcon)(char*, int, HICON*);
typedef int(WINAPI* tFsExtractCustomIconW)(WCHAR*, int, HICON*);
typedef void(WINAPI* tFsStatusInfo)(char*, int, int);
typedef int(WINAPI* tFsContentGetSupportedField)(int, char*, char*, int);
typedef int(WINAPI* tFsContentGetValue)(char*, int, int, void*, int, int);
typedef int(WINAPI* tFsContentGetValueW)(WCHAR*, int, int, void*, int, int);
typedef int(WINAPI* tFsContentGetSupportedFieldFlags)(int);
typedef BOOL(WINAPI* tFsContentGetDefaultView)(char*, char*, char*, char*, int);
typedef int(WINAPI* tFsContentGetDefaultSortOrder)(int);
// Each type here is checked against its export by a static_assert in exports.cpp.
typedef void(WINAPI* tFsSetDefaultParams)(FsDefaultParamStruct*);
