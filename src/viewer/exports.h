// The viewer module's exports, with the lister interface's names and signatures.
#pragma once
#include "viewer/lister_plugin.h"

// Returns the new viewer window, or null when the file is not this lister's.
LEDGERLY_EXPORT HWND WINAPI ListLoad(HWND ParentWin, char* FileToLoad, int ShowFlags);
LEDGERLY_EXPORT HWND WINAPI ListLoadW(HWND ParentWin, WCHAR* FileToLoad, int ShowFlags);
LEDGERLY_EXPORT int WINAPI ListLoadNext(HWND ParentWin, HWND ListWin, char* FileToLoad,
                                        int ShowFlags);
// LISTPLUGIN_OK when the window now shows the file or has reread it, else LISTPLUGIN_ERROR.
LEDGERLY_EXPORT int WINAPI ListLoadNextW(HWND ParentWin, HWND ListWin, WCHAR* FileToLoad,
                                         int ShowFlags);
LEDGERLY_EXPORT void WINAPI ListCloseWindow(HWND ListWin);
// Fills a host buffer of maxlen characters, terminator included.
LEDGERLY_EXPORT void WINAPI ListGetDetectString(char* DetectString, int maxlen);
LEDGERLY_EXPORT int WINAPI ListSearchText(HWND ListWin, char* SearchString, int SearchParameter);
LEDGERLY_EXPORT int WINAPI ListSearchTextW(HWND ListWin, WCHAR* SearchString, int SearchParameter);
// Parameter is not used by this module.
LEDGERLY_EXPORT int WINAPI ListSendCommand(HWND ListWin, int Command, int Parameter);
LEDGERLY_EXPORT void WINAPI ListSetDefaultParams(ListDefaultParamStruct* dps);
LEDGERLY_EXPORT int WINAPI ListPrint(HWND ListWin, char* FileToPrint, char* DefPrinter,
                                     int PrintFlags, RECT* Margins);
// Prints the window's selected text; FileToPrint and PrintFlags are not used.
LEDGERLY_EXPORT int WINAPI ListPrintW(HWND ListWin, WCHAR* FileToPrint, WCHAR* DefPrinter,
                                      int PrintFlags, RECT* Margins);
