#!/bin/bash
# The release zip as a Windows user meets it: make dist's zip and SHA256SUMS
# copied into a folder whose name has spaces and a letter outside ASCII in a
# fresh Wine prefix, unpacked there, and every command that README.txt
# writes (the indented lines that start "gauge-preview.exe") run through
# cmd /c exactly as written, from the unpacked folder. The messages README.txt
# quotes for the commonest panel mistakes and for a video without an encoder
# are what the program says. Then what README.txt tells without a command
# line of its own: a full Windows path in quotes, and the start without
# arguments (a double-click), with the module beside the program and without.
#
#   package_test.sh SOURCE_DIR WINDOWS_FFMPEG_EXE WORK_DIR
#
# It runs in a network namespace of its own where the machine allows one, so
# that the live panel gets port 8080 as README.txt says; elsewhere it follows
# README.txt's advice for a port in use.
root=$1
ffmpeg_exe=$2
work=$3
. "$(dirname "$0")/own_network.sh"

. "$root/tests/checks.sh"
# Ends every program of the test's prefix, and the prefix's server with
# them, before the next one starts.
stop_wine() {
    wineserver -k 2>/dev/null
    wait 2>/dev/null
    wineserver -w 2>/dev/null
}
finish() {
    stop_wine
    echo "$passed passed, $failed failed"
    [ "$failed" = 0 ] && [ "$passed" -gt 0 ]
    exit
}

version=$(head -n 1 "$root/VERSION")
zip="$root/dist/Pelkad-$version-win32.zip"
sums="$root/dist/SHA256SUMS"
for f in "$zip" "$sums" "$ffmpeg_exe"; do
    [ -f "$f" ] || { echo "FAIL: $f is missing (make dist writes the package; make test runs it)"; exit 1; }
done

# A fresh prefix, as on a machine that never saw the package.
export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WINEPATH
case "$(locale charmap 2>/dev/null)" in ANSI_X3.4-1968 | "") export LC_ALL=C.UTF-8 ;; esac
stop_wine
rm -rf "$work"
mkdir -p "$WINEPREFIX"
wineboot --init >/dev/null 2>&1
wineserver -w

folder_name="Pelkad für Flüge"
folder="$WINEPREFIX/drive_c/$folder_name"
win_folder="C:\\$folder_name"
mkdir -p "$folder"
cp "$zip" "$sums" "$folder/"
(cd "$folder" && unzip -q "$(basename "$zip")") || { echo "FAIL: unzip $zip"; exit 1; }
out=$(cd "$folder" && sha256sum -c SHA256SUMS 2>&1)
check "sha256sum -c beside the zip" expect_eq "$out" "Pelkad-$version-win32.zip: OK"

pkg="$folder/Pelkad-$version"
win_pkg="$win_folder\\Pelkad-$version"
listing=$(cd "$folder" && find "Pelkad-$version" -type f | LC_ALL=C sort | tr '\n' ' ')
check "the package's files" expect_eq "$listing" \
    "Pelkad-$version/LICENSE.txt Pelkad-$version/Pelkad.gau Pelkad-$version/README.txt Pelkad-$version/examples/flight.csv Pelkad-$version/examples/panel.cfg Pelkad-$version/gauge-preview.exe "
check "the module is the built one" cmp "$pkg/Pelkad.gau" "$root/build/Pelkad.gau"
for f in README.txt LICENSE.txt examples/panel.cfg examples/flight.csv; do
    lf_only=$(grep -c $'[^\r]$\|^$' "$pkg/$f")
    check "$f: every line ends in CR LF" expect_eq "$lf_only lines without CR" "0 lines without CR"
done
check "README.txt names the version" expect_eq "$(sed -n 3p "$pkg/README.txt" | tr -d '\r')" "Version $version"
check "LICENSE.txt: the project's MIT licence first" expect_eq "$(head -n 1 "$pkg/LICENSE.txt" | tr -d '\r')" "MIT License"
for notice in "mingw-w64" "winpthreads" "GCC RUNTIME LIBRARY EXCEPTION" "Boost Software License" "stb_image_write" \
    "work based on Zlib" "Jean-loup Gailly and Mark Adler" "libiberty/cp-demangle.c"; do
    check "LICENSE.txt carries the notice of $notice" expect_in "$(cat "$pkg/LICENSE.txt")" "$notice"
done

for f in Pelkad.gau gauge-preview.exe; do
    check "$f: the version block names $version" expect_in "$(strings -el "$pkg/$f" | tr '\n' ' ')" \
        "FileVersion $version"
done

readme=$(tr -d '\r' <"$pkg/README.txt")
mapfile -t commands < <(printf '%s\n' "$readme" | sed -n 's/^    \(gauge-preview\.exe .*\)$/\1/p')
check "README.txt writes commands" [ "${#commands[@]}" -ge 8 ]

# cmd /c with the command's words: Wine joins them with one space each, so
# cmd.exe reads the very line README.txt writes.
# What the program printed into OUTFILE, without the line endings of its
# console and without the lines Wine's own client adds to standard error when
# the machine is loaded ("wine client error:…"), which are not the program's.
program_said() {  # OUTFILE
    tr -d '\r' <"$1" | grep -v '^wine client error:'
}
in_package() {  # OUTFILE WORDS...: status; stdout and stderr into OUTFILE
    local o=$1
    shift
    (cd "$pkg" && bounded 120 wine cmd /c "$@" >"$o" 2>&1 </dev/null)
}
ffmpeg_dir="$WINEPREFIX/drive_c/ffmpeg"
mkdir -p "$ffmpeg_dir" && cp "$ffmpeg_exe" "$ffmpeg_dir/ffmpeg.exe"

# The body of a GET of URL (http://127.0.0.1:PORT/PATH), through bash alone.
http_get() {  # URL
    local rest=${1#http://}
    local hostport=${rest%%/*}
    local path=/${rest#*/}
    exec 3<>"/dev/tcp/${hostport%:*}/${hostport#*:}" || return 1
    printf 'GET %s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n' "$path" "$hostport" >&3
    timeout 20 cat <&3
    exec 3<&-
}

# serve: it answers on the port it names, with the page.
serve_answers() {  # OUTFILE WORDS...
    local o=$1
    shift
    (cd "$pkg" && exec wine cmd /c "$@" >"$o" 2>&1 </dev/null) &
    page_answers "$o"
}

# The address a "open http://..." line of OUTFILE names answers with the
# page; the programs that printed it are stopped.
page_answers() {  # OUTFILE
    local o=$1 url="" i page=""
    for i in $(seq 1 300); do
        url=$(program_said "$o" | sed -n 's|^open \(http://127\.0\.0\.1:[0-9]*/[^ ]*\)$|\1|p' | head -n 1)
        [ -n "$url" ] && break
        grep -q "gauge-preview:" "$o" && break
        sleep 0.2
    done
    [ -n "$url" ] && page=$(http_get "$url")
    stop_wine
    [ -n "$url" ] || { echo "  no \"open http://127.0.0.1:PORT/...\" line; the program said: $(cat "$o")"; return 1; }
    expect_in "$page" "<html"
}

probe() {  # FILE: what ffprobe reads of its video stream
    ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=codec_name,width,height,nb_read_frames \
        -of default=nw=1 "$1" 2>&1 | tr '\n' ' '
}
coding() {  # FILE: the codec and colour tags of its video stream
    ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,pix_fmt,color_range,color_space \
        -of default=nw=1 "$1" 2>&1 | tr '\n' ' '
}

panel_check=""
for cmd in "${commands[@]}"; do
    read -ra words <<<"$cmd"
    log="$work/out.txt"
    echo "README.txt: $cmd"
    case "$cmd" in
    *" serve "*)
        serve_answers "$log" "${words[@]}"
        st=$?
        if [ "$st" != 0 ] && grep -q "another program listens on it" "$log"; then
            # README.txt's advice for a port in use, followed as written.
            advice=$(printf '%s\n' "$readme" | grep -o 'add --port [0-9]*' | head -n 1)
            echo "  port 8080 is taken on this machine; README.txt says: $advice"
            read -ra more <<<"${advice#add }"
            serve_answers "$log" "${words[@]}" "${more[@]}"
            st=$?
        fi
        check "$cmd: answers with the page" [ "$st" = 0 ]
        check "$cmd: says how to stop" expect_in "$(cat "$log")" "Ctrl+C stops"
        ;;
    *"--video - |"*)
        rm -f "$pkg/flight.mkv"
        WINEPATH='C:\ffmpeg' in_package "$log" "${words[@]}"
        check "$cmd: status" expect_eq "$?" 0
        check "$cmd: the encoder read the stream" expect_in "$(probe "$pkg/flight.mkv")" "nb_read_frames=601"
        # The stream itself, as the encoder gets it on its standard input.
        read -ra left <<<"${cmd%% | *}"
        (cd "$pkg" && bounded 120 wine cmd /c "${left[@]}" >"$work/stream.y4m" 2>"$log" </dev/null)
        check "${cmd%% | *}: status" expect_eq "$?" 0
        check "${cmd%% | *}: a YUV4MPEG2 stream ffprobe reads" expect_in "$(probe "$work/stream.y4m")" \
            "codec_name=rawvideo width=660 height=440 nb_read_frames=601"
        ;;
    *"--video "*)
        target=${cmd##*--video }
        target=${target%% *}
        rm -f "$pkg/$target"
        if [ "${target##*.}" != y4m ]; then
            # No encoder on PATH: the one line README.txt quotes.
            in_package "$log" "${words[@]}"
            st=$?
            said=$(printf '%s\n' "$readme" | sed -n "s/^    \(gauge-preview: --video $target .*\)$/\1/p")
            check "$cmd without ffmpeg.exe: status 2" expect_eq "$st" 2
            check "$cmd without ffmpeg.exe: README.txt quotes the message" [ -n "$said" ]
            check "$cmd without ffmpeg.exe: the message" expect_eq "$(program_said "$log")" "$said"
            check "$cmd without ffmpeg.exe: no file" [ ! -e "$pkg/$target" ]
            export WINEPATH='C:\ffmpeg'
        fi
        in_package "$log" "${words[@]}"
        check "$cmd: status" expect_eq "$?" 0
        unset WINEPATH
        check "$cmd: says it wrote it" expect_in "$(cat "$log")" "wrote $target"
        check "$cmd: a video of the whole log" expect_in "$(probe "$pkg/$target")" "nb_read_frames=601"
        [ "${target##*.}" = mp4 ] && check "$cmd: encoded as host/out/encoder_args.txt says" \
            expect_eq "$(coding "$pkg/$target")" "codec_name=h264 pix_fmt=yuv420p color_range=tv color_space=smpte170m "
        check "$cmd: no part file left" [ -z "$(ls -A "$pkg" | grep '\.part$')" ]
        ;;
    *)
        in_package "$log" "${words[@]}"
        st=$?
        check "$cmd: status" expect_eq "$st" 0
        # Every picture it names is there.
        while read -r f; do
            check "$cmd: $f written" [ -s "$pkg/$f" ]
        done < <(program_said "$log" | sed -n 's/^wrote \([^ ]*\).*/\1/p')
        case "$cmd" in
        *" tokens "*)
            check "$cmd: the tachometer's tokens" expect_in "$(cat "$log")" "token 161, R column"
            # README.txt's picture of the tachometer: both needles at 60 percent.
            check "$cmd: 161=9830 is the R needle at 60" expect_in "$(cat "$log")" "9830 -> the R column's 60 (60 % RPM)"
            check "$cmd: 625=60 is the E needle at 60" expect_in "$(cat "$log")" "60 -> the E column's 60 (60 % RPM)" ;;
        *" inspect "*) check "$cmd: no problem" expect_in "$(tail -n 1 "$log")" "0 problems" ;;
        *"--panel "*)
            panel_check=$cmd
            check "$cmd: the panel picture" expect_in "$(cat "$log")" "wrote panel.png (660 x 440)" ;;
        *) check "$cmd: a picture" expect_in "$(cat "$log")" "wrote " ;;
        esac
        ;;
    esac
done

# The mistakes README.txt shows: each mistaken line in place of the line of
# examples\panel.cfg with its key, checked with README.txt's own check
# command, gives the message README.txt quotes after it.
check "README.txt has a panel check" [ -n "$panel_check" ]
read -ra check_words <<<"$panel_check"
cp "$pkg/examples/panel.cfg" "$work/panel.cfg.good"
mistakes=0
mistake=""
while IFS= read -r line; do
    case "$line" in
    "    gauge"[0-9]*=*) mistake=${line#    } ;;
    "    gauge-preview: examples\\panel.cfg"*)
        said=${line#    }
        if [[ "$said" == *"examples\\panel.cfg line "* ]]; then
            key=${mistake%%=*}
            awk -v k="$key=" -v l="$mistake" 'index($0, k) == 1 { print l "\r"; next } { print }' \
                "$work/panel.cfg.good" >"$pkg/examples/panel.cfg"
            name="mistake $mistake"
        else
            # No line names the module: every line names the one the message says.
            wrong=${said##* the lines name module }
            sed "s/=Pelkad!/=$wrong!/" "$work/panel.cfg.good" >"$pkg/examples/panel.cfg"
            name="every line naming module $wrong"
        fi
        rm -f "$pkg/panel.png"
        in_package "$work/out.txt" "${check_words[@]}"
        st=$?
        if [[ "$said" == *": warning: "* ]]; then
            # A warning: the picture is drawn all the same.
            check "$name: status 0" expect_eq "$st" 0
            check "$name: the warning README.txt quotes, then the picture" expect_eq "$(program_said "$work/out.txt")" \
                "$said"$'\n'"wrote panel.png (660 x 440)"
        else
            check "$name: status 2" expect_eq "$st" 2
            check "$name: the message README.txt quotes" expect_eq "$(program_said "$work/out.txt")" "$said"
            check "$name: no picture" [ ! -e "$pkg/panel.png" ]
        fi
        mistakes=$((mistakes + 1))
        ;;
    esac
done <<<"$readme"
cp "$work/panel.cfg.good" "$pkg/examples/panel.cfg"
check "README.txt shows mistakes with their messages" [ "$mistakes" -ge 5 ]

# A full Windows path with spaces and a letter outside ASCII, in quotes.
(cd "$pkg" && bounded 120 wine cmd /c gauge-preview.exe Pelkad.gau --panel "$win_pkg\\examples\\panel.cfg" \
    --out "$win_folder\\Bilder für mich" >"$work/out.txt" 2>&1 </dev/null)
check "a quoted Windows path: status" expect_eq "$?" 0
check "a quoted Windows path: as typed" expect_eq "$(program_said "$work/out.txt")" "wrote $win_folder\\Bilder für mich\\panel.png (660 x 440)"
# Messages redirected into a file end their lines as Windows' text files do.
check "messages into a file end in CR LF" expect_eq "$(tail -c 3 "$work/out.txt" | od -An -tx1 | tr -d ' \n')" "290d0a"
check "a quoted Windows path: the picture" [ -s "$folder/Bilder für mich/panel.png" ]

# A panel file with several windows: a picture of each, named after the file
# and the window as README.txt says, and --window draws one alone.
mkdir -p "$folder/Zwei Fenster"
{ tr -d '\r' <"$pkg/examples/panel.cfg"; printf '\n[Window01]\nsize_mm=200,200\ngauge00=Pelkad!MP, 10, 10, 151\n'; } |
    sed 's/$/\r/' >"$folder/Zwei Fenster/panel.cfg"
in_package "$work/out.txt" gauge-preview.exe Pelkad.gau --panel "$win_folder\\Zwei Fenster\\panel.cfg"
check "two windows: status" expect_eq "$?" 0
check "two windows: a picture of each" expect_eq "$(program_said "$work/out.txt")" \
    "wrote panel_Window00.png (660 x 440)
wrote panel_Window01.png (200 x 200)"
in_package "$work/out.txt" gauge-preview.exe Pelkad.gau --panel "$win_folder\\Zwei Fenster\\panel.cfg" --window Window01
check "--window Window01: that one alone" expect_eq "$(program_said "$work/out.txt")" "wrote panel_Window01.png (200 x 200)"
check "README.txt names the pictures of several windows" expect_in "$readme" "(panel_Window00.png, panel_Window01.png, ...)"

# README.txt's worked example is the window of examples\panel.cfg, and in
# that window nothing a gauge draws lands on another gauge: each gauge's
# reach (the farthest pixels of its needles, the e1 ball above the gauge
# included, as its own report gives them), scaled as its panel line scales
# its rectangle, against the rectangles of the others.
example=$(printf '%s\n' "$readme" | sed -n '/^    \[Window00\]$/,/^$/p' | sed -e 's/^    //' -e '/^$/d')
window=$(tr -d '\r' <"$pkg/examples/panel.cfg" | sed -n '/^\[Window00\]$/,/^$/p' | sed '/^$/d')
check "README.txt's worked example is the window of examples\\panel.cfg" expect_eq "$example" "$window"
in_package "$work/gauges.txt" gauge-preview.exe Pelkad.gau RPM MP AS Blank e1 op --report --out "$win_folder\\Berichte"
check "the gauges' reports: status" expect_eq "$?" 0
check "the gauges' reports give the e1 ball's reach" expect_in "$(program_said "$work/gauges.txt")" \
    "gauge e1: rectangle 311 x 355, face bitmap 0x8100 at (9, 0), 1 needle; needles reach x -16 to 310, y -114 to 354"
in_package "$work/lines.txt" gauge-preview.exe Pelkad.gau --panel 'examples\panel.cfg' --report --out "$win_folder\\Berichte"
landings=$(program_said "$work/gauges.txt" | awk '
    function max(a, b) { return a > b ? a : b }
    function min(a, b) { return a < b ? a : b }
    FNR == NR {
        if ($1 != "gauge") next
        n = $2; sub(/:$/, "", n); w[n] = $4; h[n] = $6 + 0
        r[n] = "0 " w[n] " 0 " h[n]
        if (match($0, /needles reach x -?[0-9]+ to -?[0-9]+, y -?[0-9]+ to -?[0-9]+/)) {
            split(substr($0, RSTART, RLENGTH), a, /[ ,]+/)
            r[n] = a[4] " " a[6] " " a[8] " " a[10]
        }
        next
    }
    $1 == "line" && $3 ~ /^Pelkad!/ {
        k++; name[k] = substr($3, 8); line[k] = $2 + 0
        gx[k] = substr($5, 2) + 0; gy[k] = $6 + 0; gw[k] = $7 + 0; gh[k] = $9 + 0
    }
    END {
        for (i = 1; i <= k; i++) {
            split(r[name[i]], e, " ")
            sx = gw[i] / w[name[i]]; sy = gh[i] / h[name[i]]
            x0 = gx[i] + e[1] * sx; x1 = gx[i] + e[2] * sx; y0 = gy[i] + e[3] * sy; y1 = gy[i] + e[4] * sy
            for (j = 1; j <= k; j++)
                if (j != i && min(x1, gx[j] + gw[j]) > max(x0, gx[j]) && min(y1, gy[j] + gh[j]) > max(y0, gy[j]))
                    printf "%s of line %d reaches (%d, %d) to (%d, %d), onto %s of line %d\n", name[i], line[i], x0, y0, x1, y1, name[j], line[j]
        }
        if (k < 6) print "only " k + 0 " of our gauges in the report"
    }' - <(program_said "$work/lines.txt"))
check "examples\\panel.cfg: no gauge draws onto another" expect_eq "$landings" ""

# README.txt's figures for the e1 ball, against the program: how far it
# rises above its gauge's top edge, in percent of the width (the report's
# reach over the rectangle) and in pixels at a width of 151 (the first row
# drawn above the gauge, in a window of our background alone).
figures=$(printf '%s\n' "$readme" | tr '\n' ' ' |
    sed -n 's/.*up to \([0-9]*\) % of its width higher than its *top edge (\([0-9]*\) pixels at a width of 151).*/\1 \2/p')
check "README.txt gives the ball's rise" [ -n "$figures" ]
percent=$(program_said "$work/gauges.txt" | awk '$1 == "gauge" && $2 == "e1:" {
    match($0, /, y -[0-9]+ to/); top = substr($0, RSTART + 5, RLENGTH - 8); printf "%d", top * 100 / $4 + 0.5 }')
check "the ball's rise in percent of the width" expect_eq "${figures% *}" "$percent"
mkdir -p "$folder/Steigung"
printf '[Window00]\r\nsize_mm=200,300\r\ngauge00=Pelkad!e1, 20, 100, 151\r\n' >"$folder/Steigung/rise.cfg"
in_package "$work/rise.txt" gauge-preview.exe Pelkad.gau --panel "$win_folder\\Steigung\\rise.cfg" --out "$win_folder\\Steigung"
check "the ball's rise: the picture" expect_eq "$(program_said "$work/rise.txt")" "wrote $win_folder\\Steigung\\rise.png (200 x 300)"
top=$(node "$root/tests/dist/top_row.mjs" "$folder/Steigung/rise.png")
check "the ball's rise in pixels at a width of 151" expect_eq "${figures#* }" "$((100 - top))"

# A double-click: no arguments, started from elsewhere. The shell's default
# browser is, under Wine, the program its WineBrowser setting names: here a
# script that notes the address it is asked to open.
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s"\n' "$work/opened.txt" >"$work/browser.sh"
chmod +x "$work/browser.sh"
wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /d "$work/browser.sh" /f >/dev/null 2>&1
stop_wine
rm -f "$work/opened.txt"
(cd / && exec wine "$win_pkg\\gauge-preview.exe" >"$work/dc.txt" 2>&1 </dev/null) &
# Wine hands the address to the browser through a program of its own, which a
# loaded machine can take many seconds to start; checking the page stops every
# program of the prefix, so the browser is waited for first (up to a minute).
for i in $(seq 1 300); do [ -s "$work/opened.txt" ] && break; sleep 0.2; done
check "no arguments: the page answers at the address it prints" page_answers "$work/dc.txt"
said=$(program_said "$work/dc.txt")
check "no arguments: serves the module beside it" expect_in "$said" "serving 6 gauges of $win_pkg\\Pelkad.gau"
check "no arguments: how to stop" expect_in "$said" "To stop, close this window or press Ctrl+C."
printed=$(program_said "$work/dc.txt" | sed -n 's/^open //p')
check "no arguments: the browser opens the address printed" expect_eq "$(cat "$work/opened.txt" 2>&1)" "$printed"
[ -s "$work/opened.txt" ] || { echo "  what the program said:"; sed "s/^/    /" "$work/dc.txt"; }

# GAUGE_PREVIEW_NO_BROWSER: served, no browser asked.
rm -f "$work/opened.txt"
(cd / && GAUGE_PREVIEW_NO_BROWSER=1 exec wine "$win_pkg\\gauge-preview.exe" >"$work/dc.txt" 2>&1 </dev/null) &
check "GAUGE_PREVIEW_NO_BROWSER: the page answers" page_answers "$work/dc.txt"
sleep 1
check "GAUGE_PREVIEW_NO_BROWSER: no browser asked" [ ! -e "$work/opened.txt" ]
check "GAUGE_PREVIEW_NO_BROWSER: says so" expect_in "$(cat "$work/dc.txt")" "(GAUGE_PREVIEW_NO_BROWSER is set)"

# No module beside it: what it needs, and it ends (no key to wait for here).
mkdir -p "$folder/nur das Programm"
cp "$pkg/gauge-preview.exe" "$folder/nur das Programm/"
said=$(cd / && timeout 60 wine "$win_folder\\nur das Programm\\gauge-preview.exe" 2>&1 </dev/null)
st=$?
check "no module beside it: status 2" expect_eq "$st" 2
check "no module beside it: says what it needs" expect_in "$said" \
    "gauge-preview: no Pelkad.gau beside gauge-preview.exe in $win_folder\\nur das Programm;"

finish
