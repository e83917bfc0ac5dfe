#!/usr/bin/env bash
# The Debian package as a technician gets it: scripts/package builds it (Release, in
# MORVANDO_PACKAGE_BUILD), dpkg-deb unpacks it into a scratch root, and its files, control
# fields, AppStream metainfo and lintian's verdict are checked; then the unpacked program opens
# its welcome window.
. "$(dirname "$0")/../e2e/lib.sh"

src=$(cd "$(dirname "$0")/../.." && pwd)
build=${MORVANDO_PACKAGE_BUILD:?the build directory for the package}
root="$E2E_TMP/root"

"$src/scripts/package" "$build" >"$E2E_TMP/package.log" 2>&1 || {
    tail -40 "$E2E_TMP/package.log" >&2
    fail "scripts/package failed"
}
deb=$(tail -1 "$E2E_TMP/package.log")
[ -f "$deb" ] || fail "scripts/package did not print the package's path (got: $deb)"
case $(basename "$deb") in morvando_3.3.0-*_amd64.deb) ;; *) fail "package file name $deb" ;; esac
dpkg-deb -x "$deb" "$root"

# Checks that may fail independently are all reported before the test fails.
problems=()
expect() {
    local what=$1
    shift
    "$@" >/dev/null 2>&1 || problems+=("$what")
}

# Files, each where a desktop looks for it.
bin="$root/usr/bin/morvando"
expect "executable usr/bin/morvando" test -x "$bin"
file_says() { file -b "$1" | grep -qF "$2"; }
gzip_has() { gzip -dc "$1" | grep -q "$2"; }
expect "binary is stripped" file_says "$bin" ', stripped'
desktop="$root/usr/share/applications/morvando.desktop"
expect "desktop entry" test -f "$desktop"
for size in 16 24 32 48 64 128 256; do
    icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/morvando.png"
    expect "icon ${size}x${size} is a ${size}x${size} PNG" \
        file_says "$icon" "PNG image data, $size x $size,"
done
avail=usr/share/fontconfig/conf.avail/30-morvando-aliases.conf
expect "font aliases in conf.avail" test -f "$root/$avail"
expect "font aliases enabled by a link to conf.avail" \
    test "$(readlink "$root/etc/fonts/conf.d/30-morvando-aliases.conf")" = "/$avail"
expect "copyright" test -s "$root/usr/share/doc/morvando/copyright"
expect "changelog" gzip_has "$root/usr/share/doc/morvando/changelog.Debian.gz" '^morvando (3\.3\.0-'
expect "manual page" gzip_has "$root/usr/share/man/man1/morvando.1.gz" '^\.TH MORVANDO 1'

# The menu entry: what the operator sees, and a command and icon that resolve in the package.
entry() { sed -n "s/^$1=//p" "$desktop"; }
expect "desktop Name=Morvando" test "$(entry Name)" = Morvando
expect "desktop Categories has Education" grep -qx Education <<<"$(entry Categories | tr ';' '\n')"
expect "desktop Exec names the installed binary" test -x "$root/usr/bin/$(entry Exec | cut -d' ' -f1)"
expect "desktop Icon names the installed icons" \
    test -f "$root/usr/share/icons/hicolor/48x48/apps/$(entry Icon).png"
expect "desktop Terminal=false" test "$(entry Terminal)" = false
if command -v desktop-file-validate >/dev/null; then
    expect "desktop-file-validate" desktop-file-validate "$desktop"
fi

# The software centre's entry: valid AppStream on its own and in the installed tree (which also
# finds the desktop entry its launchable names), with the installed icon and the package's
# version as its latest release.
metainfo="$root/usr/share/metainfo/uz.morvando.Morvando.metainfo.xml"
expect "AppStream metainfo in usr/share/metainfo" test -f "$metainfo"
metainfo_has() { grep -qF "$1" "$metainfo"; }
expect "metainfo's icon is the installed icon" metainfo_has "<icon type=\"stock\">$(entry Icon)</icon>"
expect "metainfo's latest release is 3.3.0" metainfo_has '<release version="3.3.0"'
for check in validate validate-tree; do
    target=$metainfo
    [ "$check" = validate-tree ] && target=$root
    if ! appstreamcli "$check" --no-net "$target" >"$E2E_TMP/appstream.txt" 2>&1; then
        cat "$E2E_TMP/appstream.txt" >&2
        problems+=("appstreamcli $check")
    fi
done

# The aliases map each face the windows ask for to the packaged stand-in, with the package's
# link in the place it takes among the system's font settings.
confd="$E2E_TMP/conf.d"
mkdir "$confd"
for f in /etc/fonts/conf.d/*.conf; do ln -sf "$(readlink -f "$f")" "$confd/$(basename "$f")"; done
ln -sf "$root/$avail" "$confd/30-morvando-aliases.conf"
sed "s|>conf.d</include>|>$confd</include>|" /etc/fonts/fonts.conf >"$E2E_TMP/fonts.conf"
expect "fontconfig test set-up" grep -qF "$confd" "$E2E_TMP/fonts.conf"
while IFS='|' read -r asked standin; do
    expect "fontconfig: $asked -> $standin" \
        test "$(FONTCONFIG_FILE="$E2E_TMP/fonts.conf" fc-match -f '%{family[0]}' "$asked")" = "$standin"
done <<'EOF'
Comic Sans MS|Comic Neue
Elephant|GFS Didot
Lucida Calligraphy|Z003
EOF

# Control fields: the libraries the binary links and what it needs at run time besides.
field() { dpkg-deb -f "$deb" "$1"; }
expect "Package: morvando" test "$(field Package)" = morvando
expect "Version 3.3.0-N" grep -qx '3\.3\.0-[0-9]*' <<<"$(field Version)"
expect "Architecture: amd64" test "$(field Architecture)" = amd64
expect "Section: education" test "$(field Section)" = education
expect "Maintainer" test "$(field Maintainer)" = "Morvando developers <morvando@example.org>"
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
# Each library the binary links, by the package that ships it on the release it was built on
# (Debian 13 renamed some for 64-bit time: libqt6core6t64, which provides libqt6core6).
shipped_by() { dpkg -S "*/$1" 2>/dev/null | head -n1 | cut -d: -f1; }
for lib in libQt6Core.so.6 libQt6Gui.so.6 libQt6Widgets.so.6 libsndfile.so.1 libpulse.so.0; do
    dep=$(shipped_by "$lib")
    expect "Depends names ${dep:-the package of $lib} ($lib)" grep -qx "$dep" <<<"$depends"
done
for dep in qt6-qpa-plugins libjpeg62-turbo fonts-wine fonts-comic-neue fonts-gfs-didot \
    fonts-urw-base35 xdg-utils; do
    expect "Depends names $dep" grep -qx "$dep" <<<"$depends"
done
expect "no sanitizer runtime in Depends" test -z "$(grep -e asan -e ubsan <<<"$depends")"
dpkg-deb -I "$deb" >"$E2E_TMP/info.txt" || problems+=("dpkg-deb -I")

# Silent: no tag, nor a word about lintian's own options (its output is a file, so no tag is
# held back by its display limit). Only its notice that the suite runs it as root is let pass.
lintian "$deb" 2>&1 | grep -vx 'running with root privileges is not recommended!' \
    >"$E2E_TMP/lintian.txt" || true
if [ -s "$E2E_TMP/lintian.txt" ]; then
    cat "$E2E_TMP/lintian.txt" >&2
    problems+=("lintian said something")
fi

if [ ${#problems[@]} -gt 0 ]; then
    printf '  %s\n' "${problems[@]}" >&2
    fail "${#problems[@]} package check(s) failed"
fi

# The unpacked program starts on its welcome window, with only the system's libraries.
MORVANDO_BIN=$bin
start_app
wait_window Form1 300
kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=""

# A package built on another release (scripts/test-debian13 hands in the one built on Debian
# 12): apt-get installs it here with what it depends on, and the installed program opens its
# welcome window. It is purged again afterwards.
if [ -n "${MORVANDO_OTHER_RELEASE_DEB:-}" ]; then
    other=$MORVANDO_OTHER_RELEASE_DEB
    [ -f "$other" ] || fail "no package at $other"
    [ "$(id -u)" -eq 0 ] || fail "installing $other needs root"
    release=$(. /etc/os-release && echo "$PRETTY_NAME")
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$other" \
        >"$E2E_TMP/install.log" 2>&1 || {
        tail -30 "$E2E_TMP/install.log" >&2
        fail "$(basename "$other") does not install on $release"
    }
    purge() { DEBIAN_FRONTEND=noninteractive apt-get purge -y -q morvando >/dev/null 2>&1 || true; }
    trap 'purge; e2e_cleanup' EXIT
    MORVANDO_BIN=/usr/bin/morvando
    start_app
    wait_window Form1 300
    kill "$APP_PID"
    wait "$APP_PID" 2>/dev/null || true
    APP_PID=""
    echo "$(basename "$other") installed and started on $release"
fi
echo "1 passed, 0 failed"
