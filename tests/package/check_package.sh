#!/usr/bin/env bash
# The Debian package as a user gets it: every file where it belongs; installed (as root onto this
# machine with apt, removed afterwards; otherwise unpacked into a throwaway root); vantor-db
# answering from /usr/bin; and the installed program starting to its first frame offscreen under
# a fresh HOME. apt sees the libraries the programs link, not the QML modules their screens load,
# so the program is started once more seeing only the QML modules of the packages its Depends
# name, and once with one of them taken away, which must stop it before its first frame.
#   check_package.sh DEB SOURCE_DIR
set -euo pipefail
deb=$(realpath "$1")
source_dir=$(realpath "$2")
fail() { echo "package: $*" >&2; exit 1; }

work=$(mktemp -d -t vantor-package.XXXXXX)
installed_by_apt=
cleanup() {
    if [ -n "$installed_by_apt" ]; then
        DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq vantor >/dev/null 2>&1 ||
            echo "package: apt-get remove vantor failed" >&2
    fi
    rm -rf "$work"
}
trap cleanup EXIT

version=$(dpkg-deb -f "$deb" Version)
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
qml_root=$(qtpaths6 --query QT_INSTALL_QML)

# Every file, and nothing else.
expected=(
    /usr/bin/vantor /usr/bin/vantor-db
    "/usr/lib/$triplet/vantor/libvantorapp.so"
    /usr/share/applications/app.vantor.Vantor.desktop
    /usr/share/metainfo/app.vantor.Vantor.metainfo.xml
    /usr/share/icons/hicolor/scalable/apps/vantor.svg
    /usr/share/man/man1/vantor.1.gz /usr/share/man/man1/vantor-db.1.gz
)
for size in 16 22 24 32 48 64 128 256 512; do
    expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/vantor.png")
done
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's:^\./:/:' | sort >"$work/files"
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
if ! diff -u "$work/expected" "$work/files" >"$work/files.diff"; then
    cat "$work/files.diff"
    fail "the package's files are not the expected ones (- missing, + unexpected)"
fi

# Installed as a user installs it. An install of the user's own is left alone.
unpacked=$work/unpacked
dpkg-deb -x "$deb" "$unpacked"
if [ "$(id -u)" -eq 0 ] && ! dpkg-query -W -f='${Status}' vantor 2>/dev/null | grep -q "install ok installed"; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
        { cat "$work/apt.log"; fail "apt-get install $deb failed"; }
    installed_by_apt=yes
    root=
else
    root=$unpacked
fi
for file in "${expected[@]}"; do
    [ -f "$root$file" ] || fail "$root$file is not installed"
done

out=$("$root/usr/bin/vantor-db" --version) || fail "$root/usr/bin/vantor-db --version failed"
[ "$out" = "vantor-db $version" ] || fail "$root/usr/bin/vantor-db --version says \"$out\", not vantor-db $version"

# start PROGRAM: runs PROGRAM offscreen (or on the platform $platform names) under a fresh HOME
# until the start log reports its first frame (or it ends, or 60 s pass); leaves its standard
# error in $work/start.err; returns 0 at a first frame with no QML error printed.
start() {
    local home pid shown=1
    home=$(mktemp -d "$work/home.XXXXXX")
    mkdir -m 0700 "$home/run"
    env -u DBUS_SESSION_BUS_ADDRESS -u QML_IMPORT_PATH -u QML2_IMPORT_PATH -u QT_PLUGIN_PATH \
        HOME="$home" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM="${platform:-offscreen}" QT_LOGGING_RULES=vantor.start.info=true \
        "$1" >"$work/start.out" 2>"$work/start.err" &
    pid=$!
    for _ in $(seq 600); do
        if grep -q '^vantor.start: first frame shown' "$work/start.err"; then shown=0; break; fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    ! grep -qE 'is not installed|failed to load component|unavailable|not a type' "$work/start.err" && return $shown
    return 1
}
started() {
    start "$1" && return 0
    cat "$work/start.out" "$work/start.err"
    fail "$2"
}

started "$root/usr/bin/vantor" "the installed vantor did not start to its first frame"
first_frame=$(sed -n 's/^vantor.start: first frame shown, \([0-9]*\) ms.*/\1/p' "$work/start.err")

# On an X display without a GPU (Xvfb, as on many virtual machines and remote desktops), the
# installed program draws with Qt Quick's software renderer, not with OpenGL on the processor.
on_x=""
if ! ls /dev/dri/renderD* >/dev/null 2>&1; then
    Xvfb -displayfd 3 -screen 0 1280x800x24 -noreset -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || fail "Xvfb did not start"
    platform=xcb DISPLAY=":$(cat "$work/display")" started "$root/usr/bin/vantor" \
        "the installed vantor did not start to its first frame on an X display"
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    grep -q "^vantor.start: drawn by Qt Quick's software renderer" "$work/start.err" \
        || fail "on an X display without a GPU, vantor did not say it draws with the software renderer"
    on_x=", on an X display without a GPU with the software renderer"
fi

# The QML folder of a machine with only the packages the Depends name (those of them that hold
# QML modules), made of links to their files; a qt.conf beside the unpacked program points Qt at
# it. qml_folder NAME PACKAGE...
qml_folder() {
    local folder=$work/$1 package file
    shift
    for package in "$@"; do
        while read -r file; do
            [ -f "$file" ] || continue
            mkdir -p "$folder/$(dirname "${file#"$qml_root"/}")"
            ln -s "$file" "$folder/${file#"$qml_root"/}"
        done < <(dpkg -L "$package" | grep "^$qml_root/")
    done
    mkdir -p "$folder"
    echo "$folder"
}
with_qml_folder() {
    cat >"$unpacked/usr/bin/qt.conf" <<CONF
[Paths]
Prefix=/usr
ArchData=$(qtpaths6 --query QT_INSTALL_ARCHDATA)
Data=$(qtpaths6 --query QT_INSTALL_DATA)
LibraryExecutables=$(qtpaths6 --query QT_INSTALL_LIBEXECS)
Plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS)
Translations=$(qtpaths6 --query QT_INSTALL_TRANSLATIONS)
Qml2Imports=$1
CONF
}
mapfile -t depends < <(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/[[:space:]]//g' | sort -u)
mapfile -t qml_packages < <(for p in "${depends[@]}"; do dpkg -L "$p" 2>/dev/null | grep -q "^$qml_root/" && echo "$p"; done)
[ ${#qml_packages[@]} -gt 0 ] || fail "Depends names no package of QML modules"

with_qml_folder "$(qml_folder depends "${qml_packages[@]}")"
started "$unpacked/usr/bin/vantor" \
    "vantor did not start with only the QML modules of its Depends (${qml_packages[*]}): a package is missing from Depends"

# What it loads only later, when it opens a dialog, has no import to fail at the start: the
# packages of every module the QML's imports reach must be in Depends too.
missing=()
while read -r module; do
    owner=$(dpkg -S "$module/qmldir" | cut -d: -f1)
    printf '%s\n' "${qml_packages[@]}" | grep -qx "$owner" || missing+=("$owner (${module#"$qml_root"/})")
done < <(python3 "$source_dir/tests/qml/check_qml_imports.py" --folders "$source_dir/src" "$qml_root")
[ ${#missing[@]} -eq 0 ] || fail "Depends lacks $(printf '%s; ' "${missing[@]}")"

# One package left out: the program must stop before its first frame and say which module.
left_out=qml6-module-qtquick-dialogs
mapfile -t fewer < <(printf '%s\n' "${qml_packages[@]}" | grep -vx "$left_out")
with_qml_folder "$(qml_folder "without-$left_out" "${fewer[@]}")"
if start "$unpacked/usr/bin/vantor" || ! grep -q 'module "QtQuick.Dialogs" is not installed' "$work/start.err"; then
    cat "$work/start.err"
    fail "vantor started without $left_out, or did not say that its module is missing"
fi

echo "package: vantor $version, ${#expected[@]} files in place under ${root:-/}, first frame after $first_frame ms$on_x," \
    "starts with the QML modules of its Depends (${#qml_packages[@]} packages) and not without $left_out"
