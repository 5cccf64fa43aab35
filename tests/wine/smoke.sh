#!/usr/bin/env bash
# The Windows build under Wine and the shape of its DLL.
#
#   smoke.sh exports DLL DEF OBJDUMP   the DLL exports exactly DEF's names, undecorated,
#                                      and imports only Windows system DLLs
#   smoke.sh run BINDIR                wfxhost.exe loads the plugin beside it in a fresh
#                                      Wine prefix (and sees it refuse without a host window)
#
# Anything that keeps a check from running (no Wine, no output) fails it.
set -uo pipefail

failures=0
pass() { echo "ok - $*"; }
fail() {
    echo "FAIL - $*"
    failures=$((failures + 1))
}
die() {
    echo "FAIL - $*"
    exit 1
}

# Names after EXPORTS, without "=internal", "@ordinal" or flags; comments dropped.
def_exports() {
    sed 's/;.*//' "$1" | awk '
        /^[ \t]*EXPORTS[ \t]*$/ { inside = 1; next }
        /^[ \t]*(LIBRARY|NAME|DESCRIPTION|STACKSIZE|HEAPSIZE|SECTIONS|VERSION|IMPORTS)([ \t]|$)/ { inside = 0 }
        inside && NF { name = $1; sub(/[=@].*/, "", name); print name }' | sort
}

check_exports() {
    local dll=$1 def=$2 objdump=$3
    [[ -f $dll ]] || die "$dll does not exist (build the Windows preset first)"
    [[ -f $def ]] || die "$def does not exist"
    command -v "$objdump" >/dev/null || die "no $objdump (g++-mingw-w64 missing)"
    local dump
    dump=$("$objdump" -p "$dll") || die "$objdump cannot read $dll"

    local format want=pei-x86-64
    [[ $dll == *.wfx ]] && want=pei-i386
    format=$(sed -n 's/.*file format //p' <<<"$dump" | head -1)
    [[ $format == "$want" ]] && pass "$dll is $format" || fail "$dll is '$format', not $want"

    local expected actual
    expected=$(def_exports "$def")
    [[ -n $expected ]] || die "no exports read from $def"
    actual=$(awk '/^\[Ordinal\/Name Pointer\] Table/ { inside = 1; next }
                  inside && /^[ \t]*$/ { inside = 0 }
                  inside { print $NF }' <<<"$dump" | sort)
    if [[ $actual == "$expected" ]]; then
        pass "exports equal the names in $(basename "$def"), undecorated"
    else
        fail "exports differ from $(basename "$def") (< expected, > exported):"
        diff <(echo "$expected") <(echo "$actual") | grep '^[<>]'
    fi

    local imports bad
    imports=$(sed -n 's/^[ \t]*DLL Name: //p' <<<"$dump")
    [[ -n $imports ]] || fail "no imported DLLs found in $dll"
    bad=$(grep -viE '^(kernel32|user32|gdi32|advapi32|shell32|shlwapi|ole32|oleaut32|mpr|netapi32|msvcrt|comctl32|comdlg32|version|ws2_32|secur32|crypt32|bcrypt|rpcrt4|userenv|uxtheme|ntdll|winspool\.drv|api-ms-win-.*)(\.dll)?$' <<<"$imports")
    if [[ -z $bad ]]; then
        pass "imports only system DLLs: $(tr '\n' ' ' <<<"$imports")"
    else
        fail "imports non-system DLLs: $(tr '\n' ' ' <<<"$bad")"
    fi
}

# Runs wfxhost.exe with the given arguments; stdout, stderr and exit code land in
# $out, $err, $rc.
host() {
    local log
    log=$(mktemp -p "$work")
    timeout 60 wine "$bindir/wfxhost.exe" "$@" >"$log.out" 2>"$log.err"
    rc=$?
    out=$(tr -d '\r' <"$log.out")
    err=$(tr -d '\r' <"$log.err")
    if [[ $rc -eq 124 ]]; then
        fail "wfxhost.exe $* timed out (a window or message box left open?)"
        return 1
    fi
    if [[ -z $out && -z $err ]]; then
        fail "wfxhost.exe $* printed nothing (exit $rc): a 32-bit program needs wine32:i386"
        return 1
    fi
}

check_run() {
    bindir=$(cd "$1" 2>/dev/null && pwd) || die "$1 does not exist (build the Windows preset first)"
    [[ -f $bindir/wfxhost.exe ]] || die "no wfxhost.exe in $bindir"
    for tool in wine wineboot wineserver Xvfb jq timeout; do
        command -v $tool >/dev/null || die "$tool is missing (scripts/install-deps.sh installs it)"
    done

    work=$(mktemp -d "${TMPDIR:-/tmp}/ledgerly-wine.XXXXXX")
    export WINEPREFIX=$work/prefix WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
    xvfb=
    trap 'wineserver -k 2>/dev/null; [[ -n $xvfb ]] && kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT

    # The prefix is made without a display; wineserver -w lets it settle before one comes.
    local started=$SECONDS
    (unset DISPLAY; timeout 180 wineboot -i >"$work/wineboot.log" 2>&1) ||
        { cat "$work/wineboot.log"; die "wineboot failed"; }
    cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" ||
        die "no Wine fonts (fonts-wine missing)"
    # A crash must not wait on a dialog; a virtual desktop gives title bars and quick closing.
    printf '%s\r\n' 'REGEDIT4' '' \
        '[HKEY_CURRENT_USER\Software\Wine\WineDbg]' '"ShowCrashDialog"=dword:00000000' '' \
        '[HKEY_CURRENT_USER\Software\Wine\Explorer]' '"Desktop"="Default"' '' \
        '[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]' '"Default"="800x600"' '' \
        >"$work/settings.reg"
    (unset DISPLAY; timeout 60 wine regedit /S "$work/settings.reg") || die "cannot write the prefix settings"
    timeout 60 wineserver -w || die "wineserver did not settle"
    echo "# prefix ready in $((SECONDS - started)) s"

    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb=$!
    for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
    [[ -s $work/display ]] || { cat "$work/xvfb.log"; die "Xvfb did not start"; }
    export DISPLAY=:$(cat "$work/display")

    started=$SECONDS
    if host --json rootname; then
        if [[ $rc -eq 0 ]] && jq -e '. == {"rootname": "Ledgerly"}' <<<"$out" >/dev/null 2>&1; then
            pass "rootname: $(jq -c . <<<"$out")"
        else
            fail "rootname: exit $rc, stdout: $out, stderr: $err"
        fi
    fi

    # Without the file manager's window the start-up shows its message box (closed by
    # the host's hook, else this times out) and refuses: LoadLibraryW fails with 1114.
    if host --json --no-host-window rootname; then
        if [[ $rc -ne 0 ]] && jq -e '.lastError == 1114 and (.error | type) == "string"' \
            <<<"$out" >/dev/null 2>&1; then
            pass "refused without a host window: $(jq -c '{error, lastError}' <<<"$out")"
        else
            fail "not refused with 1114: exit $rc, stdout: $out, stderr: $err"
        fi
        if jq -e '.messages == [{"caption": "Error", "text": "Cannot Find Total Commander window"}]' \
            <<<"$out" >/dev/null 2>&1; then
            pass "start-up message box shown and closed"
        else
            fail "not the one start-up message box: stdout: $out"
        fi
    fi
    echo "# host runs took $((SECONDS - started)) s"
}

case ${1:-} in
exports) [[ $# -eq 4 ]] || die "usage: $0 exports DLL DEF OBJDUMP"; check_exports "$2" "$3" "$4" ;;
run) [[ $# -eq 2 ]] || die "usage: $0 run BINDIR"; check_run "$2" ;;
*) die "usage: $0 exports DLL DEF OBJDUMP | run BINDIR" ;;
esac
[[ $failures -eq 0 ]]
