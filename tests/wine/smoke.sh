#!/usr/bin/env bash
# The Windows build under Wine and the shape of its DLL.
#
#   smoke.sh exports DLL DEF OBJDUMP   the DLL exports exactly DEF's names, undecorated,
#                                      and imports only Windows system DLLs
#   smoke.sh run BINDIR [SHOTDIR]      wfxhost.exe with the plugin beside it in a fresh Wine
#                                      prefix: loading and refusing, listings over Wine's
#                                      registry and a hand-written settings file, columns,
#                                      icons, copies, every dialog driven by a script, and
#                                      a round of requests, the unload and every heap
#                                      checked; with SHOTDIR, each dialog as a PNG there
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

# expect WHAT EXIT FILTER: the last run exited with EXIT and its JSON passes the jq FILTER.
expect() {
    if [[ $rc -eq $2 ]] && jq -e "$3" <<<"$out" >/dev/null 2>&1; then
        pass "$1"
    else
        fail "$1: exit $rc, stdout: $(jq -c . <<<"$out" 2>/dev/null || echo "$out"), stderr: $err"
    fi
}

winpath() { echo "Z:${1//\//\\}"; }

# shot NAME MIN_WIDTH MIN_HEIGHT ARGS...: runs wfxhost.exe ARGS, with --screenshot when
# pictures are asked for, and checks the picture: a PNG in $shotdir of a plausible size
# and more than a few colours.
shot() {
    local name=$1 minw=$2 minh=$3
    shift 3
    if [[ -z $shotdir ]]; then
        host --json "$@"
        return
    fi
    local bmp=$work/$name.bmp png=$shotdir/$name.png
    rm -f "$bmp" "$png"
    host --json --screenshot "$(winpath "$bmp")" "$@" || return 1
    if [[ ! -s $bmp ]]; then
        fail "$name: no screenshot written: $err"
        return 0
    fi
    local w h colours
    convert "$bmp" -strip "$png" && read -r w h colours < <(identify -format '%w %h %k\n' "$png")
    if ((${w:-0} >= minw && w <= 800 && ${h:-0} >= minh && h <= 600 && ${colours:-0} >= 8)); then
        pass "$name.png: ${w}x$h, $colours colours"
    else
        fail "$name.png is not a plausible picture: '$w' x '$h', '$colours' colours"
    fi
}

# Text with \0 escapes as a .reg file's hex list: 41,00,...
hex() { printf '%b' "$1" | od -An -tx1 -v | tr -s ' \n' ',,' | sed 's/^,//; s/,$//'; }

check_run() {
    bindir=$(cd "$1" 2>/dev/null && pwd) || die "$1 does not exist (build the Windows preset first)"
    shotdir=${2:-}
    local module=ledgerly.wfx64
    [[ -f $bindir/$module ]] || module=ledgerly.wfx
    [[ -f $bindir/wfxhost.exe && -f $bindir/$module ]] || die "no wfxhost.exe and module in $bindir"
    for tool in wine wineboot wineserver Xvfb jq timeout convert identify od; do
        command -v $tool >/dev/null || die "$tool is missing (scripts/install-deps.sh installs it)"
    done
    if [[ -n $shotdir ]]; then
        mkdir -p "$shotdir" || die "cannot make $shotdir"
    fi

    work=$(mktemp -d "${TMPDIR:-/tmp}/ledgerly-wine.XXXXXX")
    export WINEPREFIX=$work/prefix WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
    xvfb=
    trap 'wineserver -k 2>/dev/null; [[ -n $xvfb ]] && kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
    # The plugin keeps its settings file beside itself: run a copy, never the build tree's.
    mkdir "$work/bin" && cp "$bindir/wfxhost.exe" "$bindir/$module" "$work/bin/" ||
        die "cannot copy the programs"
    bindir=$work/bin

    # The prefix is made without a display; wineserver -w lets it settle before one comes.
    local started=$SECONDS
    (unset DISPLAY; timeout 180 wineboot -i >"$work/wineboot.log" 2>&1) ||
        { cat "$work/wineboot.log"; die "wineboot failed"; }
    cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" ||
        die "no Wine fonts (fonts-wine missing)"
    # A crash must not wait on a dialog; a virtual desktop gives title bars and quick
    # closing. One more log beside Wine's own, with every value the plugin reads.
    local logs='HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\Eventlog'
    printf '%s\r\n' 'REGEDIT4' '' \
        '[HKEY_CURRENT_USER\Software\Wine\WineDbg]' '"ShowCrashDialog"=dword:00000000' '' \
        '[HKEY_CURRENT_USER\Software\Wine\Explorer]' '"Desktop"="Default"' '' \
        '[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]' '"Default"="800x600"' '' \
        "[$logs\\Ledgerly Test]" '"File"="%SystemRoot%\\System32\\config\\LedgerlyTest.evt"' \
        '"MaxSize"=dword:00100000' '"Retention"=dword:00093a80' \
        '"RestrictGuestAccess"=dword:00000001' '"AutoBackupLogFiles"=dword:00000001' \
        "\"Sources\"=hex(7):$(hex 'Wine Test\0Ledgerly\0\0')" '' \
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
    host --json rootname && expect "rootname" 0 '. == {"rootname": "Ledgerly"}'

    # Without the file manager's window the start-up shows its message box (closed by
    # the host's hook, else this times out) and refuses: LoadLibraryW fails with 1114.
    host --json --no-host-window rootname &&
        expect "refused without a host window, after one message box" 1 \
            '.lastError == 1114 and (.error | type) == "string" and
             .messages == [{"caption": "Error", "text": "Cannot Find Total Commander window"}]'

    # Known hosts, written by hand: an alias, a key without a value (an empty folder
    # name), and a key longer than a computer name (cut to 15 characters, upper-cased).
    printf '%s\r\n' '[Hosts]' 'MYHOST=My Host' 'beta=' 'abcdefghijklmnopqrst=Twenty Key' \
        >"$bindir/TCLedgerly.ini"
    host --json ls '\' && expect "root: Wine's logs and the added one, the known hosts, Add Connection" 0 '
        [.entries[] | select(.dir | not) | .name] as $files
        | (["Application", "System", "Ledgerly Test"] - $files) == []
        and $files[-1] == "Add Connection"
        and all(.entries[] | select(.dir | not); .size == 0 and .time == null)
        and [.entries[] | select(.dir) | .name] == ["My Host", "", "Twenty Key"]
        and all(.entries[] | select(.dir); .time != null) and .messages == []'
    host --json ls '\My Host\' && expect "a known host that does not answer" 1 \
        '.lastError == 5 and .messages == [{"caption": "ledgerly", "text": "Cannot connect to MYHOST."}]'

    # Wine keeps no records; the values come from the registry, or are the defaults.
    host --json columns '\Application' '\Ledgerly Test' && expect "columns" 0 '
        .[0].fields == {"Records": 0, "Newest": null, "Oldest": null, "MaxSize": 524288,
                        "Retention": "N/A", "Guests": true}
        and .[1].fields == {"Records": 0, "Newest": null, "Oldest": null, "MaxSize": 1048576,
                            "Retention": "Every 7 day(s)", "Guests": false}'

    local path want size
    for path in '\=null' '\Application=2000' '\Add Connection=2002' '\My Host\=2001'; do
        want=${path#*=}
        path=${path%=*}
        for size in 32 16; do
            local flag=()
            [[ $size == 16 ]] && flag=(--small)
            host --json icon "$path" "${flag[@]}" && expect "icon $path ${size}px: $want" 0 "
                .resource == $want and .result == (if $want == null then 0 else 1 end)
                and (if $want == null then true else .width == $size and .height == $size end)"
        done
    done

    mkdir "$work/out" && : >"$work/out/App.Local.evt"
    host --json get '\My Host\System' "$(winpath "$work/out/Sys")" &&
        expect "copy from a host that does not answer: read error" 1 '.result == 3'
    host --json get '\Application' "$(winpath "$work/out/App")" &&
        expect "copy onto an existing file without --overwrite" 1 \
            '.result == 1 and (.local | endswith("App.Local.evt"))'

    # Every dialog, shown for real, driven by a script and captured.
    shot log-properties 300 200 exec '\Ledgerly Test' properties &&
        expect "log properties from the registry" 0 '.messages == [] and .dialogs == [{
            "template": 2004, "title": "Ledgerly Test log properties", "result": 2,
            "controls": {"1002": "C:\\windows\\System32\\config\\LedgerlyTest.evt",
                "1": "&Close", "20": "Clear Event &Log", "1005": ["Ledgerly", "Wine Test"],
                "1000": "Every 7 day(s)", "1001": "1024 Kb", "1003": "Disabled",
                "1004": "N/A", "1006": "0", "1007": "N/A", "1008": "Local", "1009": "Enabled"},
            "errors": []}]'
    shot network-connection 300 200 exec '\Add Connection' open --ui 'select 1008 0' &&
        expect "Network Connection: the known hosts, one picked" 0 '.dialogs | length == 1
            and .[0].template == 2005 and .[0].result == 2 and .[0].errors == []
            and .[0].controls["1008"] == ["MYHOST (My Host)", "BETA ()", "ABCDEFGHIJKLMNO (Twenty Key)"]
            and .[0].controls["1006"] == "MYHOST"
            and .[0].controls["1018"] == "Cannot retrieve information about host"'
    shot about 300 300 exec '\' properties &&
        expect "about" 0 '[.dialogs[] | {template, title, result}] == [{"template": 2006, "title": "About", "result": 2}]'
    shot message-box 200 80 exec '\Add Connection' open --ui 'type 1006 MYHOST; click 1' &&
        expect "a known host added again: its message box, then cancelled" 0 '
            .messages == [{"caption": "ledgerly", "text": "Connection to MYHOST(My Host) already exists."}]
            and .dialogs[0].result == 2 and .dialogs[0].controls["1006"] == "MYHOST"'
    host --json exec '\Ledgerly Test' properties --ui 'answer no; click 20; key enter' &&
        expect "clear log answered no, then Enter closes" 0 '
            .messages == [{"caption": "ledgerly", "text": "Do You really want to clear Ledgerly Test log?"}]
            and .dialogs[0].result == 1'
    host --json exec '\Add Connection' open --ui 'check 1009; click 99; click 1' &&
        expect "a step that cannot be done fails the run" 1 '
            .dialogs[0].controls["1009"] == true and .dialogs[0].result == 2
            and (.dialogs[0].errors | length == 1 and (.[0] | contains("no control 99")))'

    # The unload, heap-checked: one round of the common requests, FreeLibrary, then every
    # heap of the process validated (the copy's result is Wine's: its backup writes nothing). Wine's own heap checks (warn+heap) report a block
    # written after it was freed as it happens, which the validation alone may miss.
    if WINEDEBUG=warn+heap host --json heapcheck --host '\My Host\' '\Ledgerly Test' \
        "$(winpath "$work/out/Heap")"; then
        expect "heap-checked round: requests, unload, every heap valid" 0 '
            .heaps.count > 0 and .heaps.invalid == [] and .steps.root > 3
            and .steps.fields[3] == 2 and .steps.icons == [1, 1] and (.steps.copy | type) == "number"
            and .steps.properties == 0 and .steps.dialogs == 1'
        local heapwarn
        heapwarn=$(grep -E ':(warn|err):heap' <<<"$err")
        if [[ -z $heapwarn ]]; then
            pass "no heap warnings from Wine during the round and the unload"
        else
            fail "Wine's heap warnings: $heapwarn"
        fi
    fi
    echo "# host runs took $((SECONDS - started)) s"
}

case ${1:-} in
exports) [[ $# -eq 4 ]] || die "usage: $0 exports DLL DEF OBJDUMP"; check_exports "$2" "$3" "$4" ;;
run) [[ $# -eq 2 || $# -eq 3 ]] || die "usage: $0 run BINDIR [SHOTDIR]"; check_run "$2" "${3:-}" ;;
*) die "usage: $0 exports DLL DEF OBJDUMP | run BINDIR [SHOTDIR]" ;;
esac
[[ $failures -eq 0 ]]
