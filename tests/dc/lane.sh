#!/usr/bin/env bash
# The Linux build of the plugin in a real host, Double Commander (doublecmd-gtk).
#
#   lane.sh probe BINDIR        a host-like dlopen (BINDIR/dc_dlopen_probe) sees what
#                               wfxhost sees, with '/' paths, and copies a log
#   lane.sh doublecmd BINDIR OUT
#                               Double Commander under Xvfb and jwm enters the plugin's
#                               root, shows its columns and copies two logs with F5;
#                               screenshots and logs land in OUT
#
# Both run on the demo world in a fresh state directory. Anything that keeps a step from
# happening (a missing tool, no X server, the plugin not loaded, a key with no effect in
# time) fails the lane with the reason; nothing is skipped.
set -uo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
world=$repo/examples/demo-world.json
started=$SECONDS

die() {
    echo "FAIL - $*"
    [[ -n ${own_display:-} ]] && import -window root "$out/failure.png" 2>/dev/null &&
        echo "--- screen at failure: $out/failure.png"
    [[ -n ${dc_log:-} && -s $dc_log ]] && { echo "--- last lines of $dc_log:"; tail -n 15 "$dc_log"; }
    exit 1
}
pass() { echo "ok - $*"; }

work=$(mktemp -d /tmp/ledgerly-dc.XXXXXX) || die "cannot make a work directory"
pids=()
# A process that ended (a zombie until reaped) or is gone.
ended() { ! grep -qs '^State:\s*[^Z]' "/proc/$1/status"; }
cleanup() {
    # TERM lets Xvfb remove its lock and socket; what still runs after 3 s is killed.
    local pid
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do
        wait_for 3 ended "$pid" || kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# wait_for SECONDS COMMAND...: polls every 0.1 s; false when time runs out.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

need() {
    local tool
    for tool; do
        command -v "$tool" >/dev/null || die "$tool is not installed (scripts/install-deps.sh installs scripts/packages.txt)"
    done
}

# The listing that wfxhost gives for a plugin path, as "SIZE|TIME|NAME" lines (SIZE is
# <DIR> for a folder, TIME blank for an entry without one).
expected_listing() {
    "$bindir/wfxhost" --world "$world" --state "$work/wfxhost-state" ls "$1" |
        awk '{ size = substr($0, 1, 10); t = substr($0, 13, 19); gsub(/ /, "", size); sub(/ +$/, "", t)
               print size "|" t "|" substr($0, 34) }'
}

# The clipboard text of cm_CopyFileDetailsToClip (tab-separated Name, Size, Records,
# Newest, Oldest) as "NAME|RECORDS|NEWEST|HAS-OLDEST" lines, sorted.
details_seen() {
    awk -F'\t' '{ print $1 "|" $3 "|" $4 "|" ($5 != "") }' | sort
}
# What those lines must be for a wfxhost listing: a log shows its record count and, when
# it has records, its newest record's time (the listing's time, as Double Commander
# writes it under TZ=UTC and the C locale); an empty log has neither size nor time but
# still its count of 0; "Add Connection" has no fields at all.
details_wanted() {
    local size when name
    while IFS='|' read -r size when name; do
        if [[ $size == '<DIR>' ]]; then
            echo "[$name]|||0"
        elif [[ -z $when && $name == 'Add Connection' ]]; then
            echo "$name|||0"
        elif ((size == 0)); then
            echo "$name|0||0"
        else
            # Double Commander leaves out a time of exactly midnight.
            local format='+%m/%d/%y %I:%M:%S %p'
            [[ $when == *' 00:00:00' ]] && format='+%m/%d/%y'
            echo "$name|$size|$(date -u -d "$when" "$format")|1"
        fi
    done | sort
}

# Record count that evtinfo reads from an EVT file.
evt_records() {
    evtinfo "$1" 2>/dev/null | sed -nE 's/^\s*Number of records\s*:\s*([0-9]+).*/\1/p'
}

run_probe() {
    local probe=$bindir/dc_dlopen_probe
    [[ -x $probe ]] || die "$probe is missing (build target dc_dlopen_probe)"
    need evtinfo
    export LEDGERLY_WORLD=$world LEDGERLY_STATE=$work/state
    local path wfx got
    for path in '\' '\Build Box\'; do
        wfx=$("$bindir/wfxhost" --world "$world" --state "$work/wfxhost-state" ls "$path") ||
            die "wfxhost ls '$path' failed"
        got=$(timeout 30 "$probe" "$bindir/ledgerly.wfx" ls "${path//\\//}" 2>"$work/probe.err") ||
            die "dlopen_probe ls '${path//\\//}' failed: $(cat "$work/probe.err")"
        [[ $got == "$wfx" ]] || die "listing of '${path//\\//}' differs from wfxhost's:
$(diff <(echo "$wfx") <(echo "$got"))"
        pass "dlopen lists '${path//\\//}' as wfxhost lists '$path' ($(wc -l <<<"$got") entries)"
    done

    mkdir -p "$work/out"
    timeout 30 "$probe" "$bindir/ledgerly.wfx" get /System "$work/out/System" 2>"$work/probe.err" ||
        die "dlopen_probe get /System failed: $(cat "$work/probe.err")"
    local copy=$work/out/System.Local.evt want
    want=$(records_of System)
    [[ -f $copy ]] || die "no System.Local.evt after the copy (found: $(ls "$work/out" | tr '\n' ' '))"
    [[ -n $want && $(evt_records "$copy") == "$want" ]] ||
        die "evtinfo reads '$(evt_records "$copy")' records in $copy, the listing shows '$want'"
    pass "dlopen copies /System to System.Local.evt; evtinfo reads its $want records"
}

# The record count that wfxhost's root listing shows for a local log.
records_of() {
    expected_listing '\' | awk -F'|' -v name="$1" '$3 == name { print $1 }'
}

run_doublecmd() {
    out=$1
    need doublecmd Xvfb jwm xdotool xclip xprop import evtinfo
    mkdir -p "$out" || die "cannot make $out"
    rm -f "$out"/*.png "$out"/*.txt "$out"/*.log
    dc_log=$out/doublecmd.log

    # Everything Double Commander and jwm write stays in the work directory; times and
    # formats do not depend on the machine.
    export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache \
        XDG_DATA_HOME=$work/home/.local/share XDG_STATE_HOME=$work/home/.local/state \
        TZ=UTC LC_ALL=C LIBC_FATAL_STDERR_=1
    export LEDGERLY_WORLD=$world LEDGERLY_STATE=$work/state
    local config=$work/config dest=$work/dest start=$work/start
    mkdir -p "$HOME" "$config" "$dest" "$start"

    local listing wanted
    listing=$(expected_listing '\') || die "wfxhost ls '\\' failed"
    wanted=$(details_wanted <<<"$listing")
    [[ $wanted == *'System|'[1-9]* && $wanted == *'Application|'[1-9]* ]] ||
        die "wfxhost's root listing lacks System or Application with records:
$listing"

    # An X server on a free display; it writes the display number once it takes clients.
    Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$work/display" 2>"$out/xvfb.log" &
    pids+=($!)
    wait_for 10 test -s "$work/display" || die "Xvfb did not start within 10 s (see $out/xvfb.log)"
    own_display=:$(head -n1 "$work/display")
    export DISPLAY=$own_display
    xprop -root >/dev/null 2>&1 || die "no X server answers on $DISPLAY"

    # Double Commander starts quickly only under a window manager that sets
    # _NET_FRAME_EXTENTS. No tray: the screenshots show only the file manager.
    printf '<?xml version="1.0"?>\n<JWM><Desktops width="1" height="1"/></JWM>\n' >"$work/jwmrc"
    jwm -f "$work/jwmrc" >"$out/jwm.log" 2>&1 &
    pids+=($!)
    wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
        die "jwm did not take over the display within 10 s"

    write_config "$config" "$start" "$dest"
    doublecmd --config-dir="$config" --no-splash >"$dc_log" 2>&1 </dev/null &
    pids+=($!)
    dc_pid=$!
    find_window() {
        win=$(xdotool search --onlyvisible --name 'Double Commander' 2>/dev/null | head -n1)
        [[ -n $win ]]
    }
    wait_for 20 find_window || die "no Double Commander window within 20 s"
    pass "Double Commander is up after $((SECONDS - started)) s"

    # The root, proved by what Double Commander copies of the panel: every displayed
    # column of the marked entries.
    press_until "enter the plugin's root" F12 panel_shows Application
    check_panel root "$wanted"
    pass "the root lists the logs, hosts and Add Connection with Records and Newest as wfxhost does"
    import -window root "$out/root.png" || die "no screenshot of the root"

    # F5 with two logs marked; the other panel shows the local folder.
    xdotool key F9
    press_until "open the copy dialog" F5 copy_dialog
    import -window root "$out/copy-dialog.png"
    xdotool key Return
    local log want
    for log in System Application; do
        want=$(awk -F'|' -v name="$log" '$3 == name { print $1 }' <<<"$listing")
        [[ -n $want ]] || die "wfxhost's listing has no record count for $log"
        copied() {
            ended "$dc_pid" &&
                die "Double Commander died during the F5 copy: $(grep -m1 -E 'corruption|double free|signal|Abort' "$dc_log")"
            [[ $(evt_records "$dest/$log.Local.evt") == "$want" ]]
        }
        wait_for 20 copied ||
            die "no $log.Local.evt with $want records in the local folder within 20 s (it holds: $(ls "$dest" | tr '\n' ' '))"
        pass "F5 copied $log to $log.Local.evt; evtinfo reads its $want records"
    done
    sleep 0.5
    ended "$dc_pid" && die "Double Commander died after the copy"
    import -window root "$out/copied.png"

    # A known host's folder, with that computer's figures.
    wanted=$(expected_listing '\Build Box\' | details_wanted)
    [[ -n $wanted ]] || die "wfxhost ls '\\Build Box\\' listed nothing"
    xdotool key F10
    # Folders come first, by name: [..], alpha, Build Box.
    press_until "enter Build Box" "Home Down Down Return" panel_lacks 'Add Connection'
    check_panel build-box "$wanted"
    pass "/Build Box/ lists that computer's logs with Records and Newest as wfxhost does"

    # Leave as a user would; SIGKILL (cleanup) if it hangs on the way out.
    xdotool key alt+x
    wait_for 5 ended "$dc_pid" || echo "note - Double Commander still ran 5 s after Alt+X; killed"
    echo "lane took $((SECONDS - started)) s"
}

# The first key after start is often lost: press until its effect shows.
press_until() { # press_until DESCRIPTION KEYS CHECK...
    local what=$1 keys=$2 _
    shift 2
    for _ in 1 2 3 4 5; do
        ended "$dc_pid" && die "Double Commander exited while waiting to $what"
        xdotool windowactivate --sync "$win" windowfocus --sync "$win" >/dev/null 2>&1
        # shellcheck disable=SC2086 # one or more key names
        xdotool key --clearmodifiers $keys
        wait_for 3 "$@" && return 0
    done
    die "could not $what: $keys had no effect in 5 tries"
}
clip() { timeout 5 xclip -o -selection clipboard 2>/dev/null; }
# Marks all, copies their details (cm_CopyFileDetailsToClip) and unmarks: $panel holds them.
copy_panel() {
    xdotool key ctrl+a F11 F10
    sleep 0.3
    panel=$(clip)
}
panel_shows() { copy_panel && [[ $panel == *"$1"* ]]; }
panel_lacks() { copy_panel && [[ -n $panel && $panel != *"$1"* ]]; }
# check_panel NAME WANTED: values come in the background, so copy until all have come.
check_panel() {
    local name=$1 wanted=$2
    matches() { copy_panel && [[ $(details_seen <<<"$panel") == "$wanted" ]]; }
    wait_for 10 matches
    local rc=$?
    echo "$panel" >"$out/$name-details.txt"
    ((rc == 0)) || die "the panel's columns in $name differ from wfxhost's listing (< wanted, > shown):
$(diff <(echo "$wanted") <(details_seen <<<"$panel"))"
}
copy_dialog() {
    copy_win=$(xdotool search --onlyvisible --name '^Copy' 2>/dev/null | head -n1)
    [[ -n $copy_win ]]
}

# column NAME FUNC WIDTH ALIGN: one column of a column set (align 0 left, 1 right).
column() {
    printf '        <Column><Title>%s</Title><FuncString>%s</FuncString><Width>%s</Width><Align>%s</Align></Column>\n' "$@"
}

# write_config DIR LEFT RIGHT: doublecmd.xml registering the plugin with a column set for
# its file system, and shortcuts.scf with the keys the lane presses.
write_config() {
    local dir=$1 left=$2 right=$3 side panels=""
    # The left panel, which enters the plugin, uses the plugin's column set.
    for side in Left Right; do
        local path=$left set=Ledgerly
        [[ $side == Right ]] && path=$right set=Default
        panels+="      <$side><ActiveTab>0</ActiveTab><Tab><FileView Type=\"columns\"><History>
        <Entry Active=\"True\"><FileSource Type=\"FileSystem\"/><Paths><Path>$path/</Path></Paths></Entry>
      </History><ColumnsView><ColumnsSet>$set</ColumnsSet></ColumnsView></FileView></Tab></$side>
"
    done
    cat >"$dir/doublecmd.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<doublecmd DCVersion="1.0.10" ConfigVersion="13">
  <MainWindow><Position><Maximized>True</Maximized><Splitter>62</Splitter></Position></MainWindow>
  <Tabs><OpenedTabs>
$panels  </OpenedTabs></Tabs>
  <Behaviours>
    <ActiveRight>False</ActiveRight>
    <FileSizeFormat>1</FileSizeFormat>
    <DateTimeFormat>yyyy-mm-dd hh:nn</DateTimeFormat>
  </Behaviours>
  <ColumnsSets>
    <ColumnsSet>
      <Name>Default</Name>
      <FileSystem>&lt;General&gt;</FileSystem>
      <Columns>
$(column Name '[DC().GETFILENAME{}]' 210 0)
$(column Size '[DC().GETFILESIZE{}]' 95 1)
$(column Date '[DC().GETFILETIME{}]' 160 1)
      </Columns>
    </ColumnsSet>
    <ColumnsSet>
      <Name>Ledgerly</Name>
      <FileSystem>Ledgerly</FileSystem>
      <Columns>
$(column Name '[DC().GETFILENAME{}]' 210 0)
$(column Size '[DC().GETFILESIZE{}]' 70 1)
$(column Records '[Plugin(Ledgerly).Records{}]' 75 1)
$(column Newest '[Plugin(Ledgerly).Newest{}]' 190 0)
$(column Oldest '[Plugin(Ledgerly).Oldest{}]' 190 0)
      </Columns>
    </ColumnsSet>
  </ColumnsSets>
  <Plugins><WfxPlugins>
    <WfxPlugin Enabled="True"><Name>Ledgerly</Name><Path>$bindir/ledgerly.wfx</Path></WfxPlugin>
  </WfxPlugins></Plugins>
</doublecmd>
XML
    hotkey() {
        local key=$1 command=$2 param=${3:+<Param>$3</Param>}
        printf '      <Hotkey><Shortcut>%s</Shortcut><Command>%s</Command>%s</Hotkey>\n' "$key" "$command" "$param"
    }
    cat >"$dir/shortcuts.scf" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<doublecmd DCVersion="1.0.10">
  <Hotkeys Version="53">
    <Form Name="Main">
$(hotkey F12 cm_ChangeDir 'activepath=wfx://Ledgerly/')
$(hotkey Ctrl+A cm_MarkMarkAll)
$(hotkey F11 cm_CopyFileDetailsToClip)
$(hotkey F10 cm_MarkUnmarkAll)
$(hotkey F9 cm_MarkPlus 'mask=System;Application')
$(hotkey F5 cm_Copy)
$(hotkey Alt+X cm_Exit)
    </Form>
  </Hotkeys>
</doublecmd>
XML
}

mode=${1:-}
bindir=${2:-}
[[ -n $bindir && -x $bindir/wfxhost && -f $bindir/ledgerly.wfx ]] ||
    die "usage: lane.sh probe|doublecmd BINDIR [OUT]; BINDIR must hold wfxhost and ledgerly.wfx"
bindir=$(cd "$bindir" && pwd)
[[ -f $world ]] || die "$world is missing"
case $mode in
probe) run_probe ;;
doublecmd)
    [[ -n ${3:-} ]] || die "usage: lane.sh doublecmd BINDIR OUT"
    run_doublecmd "$3"
    ;;
*) die "unknown mode '$mode'" ;;
esac
