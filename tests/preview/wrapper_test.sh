#!/bin/bash
# tools/gauge-preview as a user runs it, from a directory of their own:
# --help before any build, names that are also files, paths printed as
# typed, a panel in the host's form against the same plain layout, and a
# video from a timed flight log read back with ffprobe.
root=$(cd "$(dirname "$0")/../.." && pwd)
gp="$root/tools/gauge-preview"
module="$root/build/Pelkad.gau"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
. "$root/tests/checks.sh"
# The wrapper as the tests run it: each run given two minutes.
run_gp() { bounded 120 "$gp" "$@"; }

no_cr() {  # TEXT: not empty, and no carriage return in it
    case "$1" in
        "" | *$'\r'*) echo "  expected lines ending in LF alone: $(printf '%s' "$1" | od -c | head -n 3)"; return 1 ;;
    esac
}

# --help and --version come from the wrapper, with no program built.
mkdir -p bare/tools bare/host/cli
cp "$gp" bare/tools/ && cp "$root/host/cli/usage.txt" bare/host/cli/ && cp "$root/VERSION" bare/
out=$(bare/tools/gauge-preview --help 2>&1); status=$?
check "--help before a build: status" [ "$status" = 0 ]
check "--help before a build: text" expect_in "$out" "usage: gauge-preview MODULE GAUGE..."
out=$(bare/tools/gauge-preview --scale=2 --version 2>&1)
check "--version before a build" expect_in "$out" "gauge-preview 1.0.0"
out=$(bare/tools/gauge-preview -V 2>&1)
check "-V before a build" expect_in "$out" "gauge-preview 1.0.0"
out=$(bare/tools/gauge-preview 2>&1 >/dev/null); status=$?
check "no arguments: status 2" [ "$status" = 2 ]
check "no arguments: the usage on stderr" expect_in "$out" "usage: gauge-preview MODULE GAUGE..."
check "no arguments: no Windows path" expect_not_in "$out" "Z:\\"
out=$(bare/tools/gauge-preview "$module" RPM 2>&1); status=$?
check "no build: status 2" [ "$status" = 2 ]
check "no build: says so" expect_in "$out" "is not built (run make host)"

# Files and directories named like gauges and numbers are still gauges and numbers.
mkdir op 12 && touch 2
out=$(run_gp "$module" op --scale 2 --sweep 12 --out shots 2>&1); status=$?
check "names that are also files: status" [ "$status" = 0 ]
check "names that are also files: path as typed" expect_in "$out" "wrote shots/op_sweep.png"
check "names that are also files: picture" [ -s shots/op_sweep.png ]

# A directory name outside ASCII.
out=$(run_gp "$module" MP --out "$work/Düsenflügel" 2>&1)
check "non-ASCII directory: message" expect_in "$out" "wrote $work/Düsenflügel/MP.png"
check "non-ASCII directory: picture" [ -s "$work/Düsenflügel/MP.png" ]

# Without a UTF-8 locale (cron, CI) a name outside ASCII still arrives whole.
out=$(env -u LANG -u LC_ALL -u LC_CTYPE timeout -k 5 120 "$gp" "$module" MP --out "Düsen flügel/d" 2>&1)
check "no locale: non-ASCII path" expect_in "$out" "wrote Düsen flügel/d/MP.png"
out=$(LC_ALL=C run_gp "$module" MP --out "日本/x" 2>&1)
check "C locale: non-ASCII path" expect_in "$out" "wrote 日本/x/MP.png"

# Lines end in LF, on stdout and stderr alike.
out=$(run_gp "$module" MP --out lf 2>&1; run_gp "$module" XYZ 2>&1)
check "LF line endings" no_cr "$out"

# The host's panel configuration draws what the plain layout draws.
printf 'RPM 20 20 148 155\nMP 180 20 151 147\nop 500 20 250 330\n' >plain.txt
cat >host.cfg <<'CFG'
// the same three gauges, in the host's form
[Window Titles]
Window00=Main Panel

[Window00]
visible=1
gauge00=Pelkad!RPM,  20, 20, 148, 155
gauge01=Pelkad!MP,  180, 20, 151   // no height: 147, from the gauge's 311 x 302
gauge02=Pelkad!op,  500, 20, 250, 330
CFG
run_gp "$module" --panel plain.txt --set 161=9830 --set 156=4910 --out a >/dev/null 2>&1
run_gp "$module" --panel host.cfg --set 161=9830 --set 156=4910 --out b >/dev/null 2>&1
check "host form: picture written" [ -s b/host.png ]
check "host form = plain layout" cmp -s a/plain.png b/host.png

# A timed log of one second at 10 frames/s: 11 frames (0 s to 1 s, the
# last row included), 1.1 s.
printf 'time,161,625\n0,0,0\n0.5,9830,60\n1,16384,100\n' >log.csv
out=$(run_gp "$module" RPM --csv log.csv --video clip.mp4 --fps 10 2>&1); status=$?
check "video: status" [ "$status" = 0 ]
check "video: message" expect_in "$out" "wrote clip.mp4"
probe=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames:format=duration -of default=nw=1 clip.mp4 2>&1)
check "video: 11 frames" expect_in "$probe" "nb_read_frames=11"
check "video: 1.1 seconds" expect_in "$probe" "duration=1.100000"
coding=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,pix_fmt,color_range,color_space -of default=nw=1 clip.mp4 2>&1 | tr '\n' ' ')
check "video: encoded as host/out/encoder_args.txt says" expect_eq "$coding" "codec_name=h264 pix_fmt=yuv420p color_range=tv color_space=smpte170m "
# A video shows one window of the panel: the first, or the one --window names.
printf '[Window00]\nsize_mm=200,100\ngauge00=Pelkad!RPM, 0, 0, 100, 100\n[Window01]\nsize_mm=300,220\ngauge00=Pelkad!RPM, 0, 0, 200, 200\n' >two.cfg
out=$(run_gp "$module" --panel two.cfg --csv log.csv --video first.mp4 --fps 10 2>&1)
check "video of a panel: the first window" expect_in "$out" "the video shows the first that places a gauge of Pelkad, Window00 (--window picks another)"
probe=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of default=nw=1 first.mp4 2>&1)
check "video of a panel: the first window's size" expect_in "$probe" $'width=200\nheight=100'
printf '[Window00]\nsize_mm=120,90\ngauge00=Clock!Clock, 0, 0\n[Window01]\nsize_mm=200,100\ngauge00=Pelkad!RPM, 0, 0, 100, 100\n' >clock_first.cfg
out=$(run_gp "$module" --panel clock_first.cfg --csv log.csv --video ours.mp4 --fps 10 2>&1)
check "video of a panel: the first window of ours" expect_in "$out" "the video shows the first that places a gauge of Pelkad, Window01 (--window picks another)"
probe=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of default=nw=1 ours.mp4 2>&1)
check "video of a panel: that window's size" expect_in "$probe" $'width=200\nheight=100'
out=$(run_gp "$module" --panel two.cfg --window Window01 --csv log.csv --video second.mp4 --fps 10 2>&1); status=$?
check "video --window: status" [ "$status" = 0 ]
probe=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of default=nw=1 second.mp4 2>&1)
check "video --window: that window's size" expect_in "$probe" $'width=300\nheight=220'
# The two videos the program writes itself, no encoder between.
probe=$(run_gp "$module" RPM --csv log.csv --video - --fps 10 2>/dev/null |
    ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of default=nw=1 - 2>&1)
check "video to stdout: 11 frames" expect_in "$probe" "nb_read_frames=11"
out=$(run_gp "$module" RPM --csv log.csv --video clip.y4m --fps 10 2>&1)
check "y4m video: message" expect_in "$out" "wrote clip.y4m"
probe=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of default=nw=1 clip.y4m 2>&1)
check "y4m video: 11 frames" expect_in "$probe" "nb_read_frames=11"
out=$(run_gp "$module" RPM --csv log.csv --video bad.mp4 --set 999=1 2>&1); status=$?
check "video with a bad token: status 2" [ "$status" = 2 ]
check "video with a bad token: no file" [ ! -e bad.mp4 ] && [ -z "$(ls -A . | grep part)" ]

# Bad video requests: one line naming what is wrong and the path as typed,
# status 2 (1 for ffmpeg's own failure), no file and no part file left.
printf 'time,161\n0,0\n1e300,16384\n' >huge.csv
printf 'time,161\n0,0\n100000,16384\n' >ms.csv
while IFS='|' read -r name status expected args; do
    out=$(eval "run_gp \"\$module\" RPM $args" 2>&1); st=$?
    check "$name: status $status" [ "$st" = "$status" ]
    check "$name: message" expect_in "$out" "$expected"
    check "$name: one line" [ "$(printf '%s\n' "$out" | wc -l)" = 1 ]
    check "$name: nothing left" [ -z "$(ls -A | grep -E '(^|[.])v[.]mp4|part|^vo$')" ]
done <<'ROWS'
time past any frame count|2|huge.csv holds times from 0 s to 1e+300 s, 3e+301 frames at 30 frames/s (is the time column in seconds?); a video has at most 1000000 frames|--csv huge.csv --video v.mp4
milliseconds read as seconds|2|a video has at most 1000000 frames|--csv ms.csv --video v.mp4
--out beside --video|2|--video v.mp4 is written where its name says; drop --out (e.g. --video vo/v.mp4)|--csv log.csv --video v.mp4 --out vo
a directory ffmpeg cannot write|1|ffmpeg cannot write /proc/v.mp4: /proc/v.mp4:|--csv log.csv --video /proc/v.mp4
ROWS

# A picture its owner may not write (Unix mode, which Wine reads as the
# read-only mark) is not replaced: its bytes and its mode stay.
mkdir -p kept && printf 'old bytes' >kept/MP.png && chmod 0444 kept/MP.png
out=$(run_gp "$module" MP --out kept 2>&1); status=$?
check "a read-only picture: status 1" expect_eq "$status" 1
check "a read-only picture: says so" expect_in "$out" "cannot write kept/MP.png: it is marked read-only, so it is not replaced"
check "a read-only picture: its bytes" expect_eq "$(cat kept/MP.png)" "old bytes"
check "a read-only picture: its mode" expect_eq "$(stat -c %a kept/MP.png)" 444

# A message that quotes a byte outside UTF-8 (a log saved in the Windows code
# page) passes the wrapper's filter as the program wrote it.
printf 'time,"Oil \260F"\n0,100\n' >ansi.csv
out=$(run_gp "$module" op --csv ansi.csv --out ansi 2>&1); status=$?
check "a code-page byte in a message: status 2" [ "$status" = 2 ]
check "a code-page byte in a message: the program's line" expect_in "$out" "is neither a token number nor time"

# The wrapper's output is the program's, line for line and status: Wine's
# own lines (here its debug channel's, asked for) never reach the user.
# A quick panel check in a row: a stray Wine line came 2 to 3 times in 60
# runs, so 120 runs miss such a fault once in more than a hundred.
printf '[Window00]\nsize_mm=200,100\ngauge00=Pelkad!RPM, 0, 0, 100, 100\ngauge01=Pelkad!XYZ, 0, 0, 100, 100\n' >check.cfg
# The wrapper asks for its own machine's line ends; the program run directly is asked the same.
GAUGE_PREVIEW_UNIX_LINES=1 bounded 60 "$root/tools/wine-run" "$root/build/win/host/gauge-preview.exe" "$module" --panel check.cfg >want.out 2>want.err
want_status=$?
check "the program itself: its status" expect_eq "$want_status" 2
check "the program itself: its message" expect_in "$(cat want.err)" 'unknown gauge "XYZ"'
differ=""
n=0
for i in $(seq 1 120); do
    if [ "$i" = 1 ]; then debug=+process; else debug=-all; fi
    WINEDEBUG=$debug run_gp "$module" --panel check.cfg 2>&1 >got.out | cat >got.err
    st=${PIPESTATUS[0]}
    if [ "$st" != "$want_status" ] || ! cmp -s got.out want.out || ! cmp -s got.err want.err; then
        n=$((n + 1))
        [ "$n" -le 3 ] && differ="$differ run $i (status $st): $(head -c 300 got.err | cat -v | tr '\n' '|')"
    fi
done
[ "$n" -gt 3 ] && differ="$differ and $((n - 3)) more"
check "120 quick panel checks: each one's output and status the program's" expect_eq "$differ" ""

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
