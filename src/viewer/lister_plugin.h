// The lister (viewer) plugin interface of the file manager, as its documentation gives
// it: the default parameters, commands, flags, results and the exports' function types.
#pragma once
#include "platform/win32.h"

// Results of the load-next, search, command and print exports.
#define LISTPLUGIN_OK 0
#define LISTPLUGIN_ERROR 1

// ListSendCommand
#define lc_copy 1
#define lc_newparams 2
#define lc_selectall 3
#define lc_setpercent 4

// ShowFlags of ListLoad and ListSendCommand(lc_newparams)
#define lcp_wraptext 1
#define lcp_fittowindow 2
#define lcp_ansi 4
#define lcp_ascii 8
// lcp_variable is lcp_ansi and lcp_ascii together: 4 | 8 = 12.
#define lcp_variable 12
#define lcp_forceshow 16
#define lcp_fitlargeronly 32
#define lcp_center 64

// SearchParameter of ListSearchText
#define lcs_findfirst 1
// These flags are bits that may be combined: 1 | 8 asks for a first search that runs backwards.
#define lcs_matchcase 2
#define lcs_wholewords 4
#define lcs_backwards 8

// PrintFlags of ListPrint
#define lpf_landscape 1

// The host's default parameters, laid out as the interface gives them; DefaultIniName is ANSI text
// of up to MAX_PATH characters, terminator included.
struct ListDefaultParamStruct {
    int size;
    DWORD PluginInterfaceVersionLow;
    DWORD PluginInterfaceVersionHi;
    char DefaultIniName[MAX_PATH];
};

// exports.cpp checks each of its functions against these pointer types at compile time.
typedef HWND(WINAPI* tListLoad)(HWND ParentWin, char* FileToLoad, int ShowFlags);
typedef HWND(WINAPI* tListLoadW)(HWND ParentWin, WCHAR* FileToLoad, int ShowFlags);
typedef int(WINAPI* tListLoadNext)(HWND ParentWin, HWND ListWin, char* FileToLoad, int ShowFlags);
typedef int(WINAPI* tListLoadNextW)(HWND ParentWin, HWND ListWin, WCHAR* FileToLoad, int ShowFlags);
typedef void(WINAPI* tListCloseWindow)(HWND ListWin);
typedef void(WINAPI* tListGetDetectString)(char* DetectString, int maxlen);
typedef int(WINAPI* tListSearchText)(HWND ListWin, char* SearchString, int SearchParameter);
typedef int(WINAPI* tListSearchTextW)(HWND ListWin, WCHAR* SearchString, int SearchParameter);
typedef int(WINAPI* tListSendCommand)(HWND ListWin, int Command, int Parameter);
typedef void(WINAPI* tListSetDefaultParams)(ListDefaultParamStruct* dps);
typedef int(WINAPI* tListPrint)(HWND ListWin, char* FileToPrint, char* DefPrinter, int PrintFlags,
                                RECT* Margins);
typedef int(WINAPI* tListPrintW)(HWND ListWin, WCHAR* FileToPrint, WCHAR* DefPrinter,
                                 int PrintFlags, RECT* Margins);
