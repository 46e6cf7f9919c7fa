#!/usr/bin/env bash
# A private apt setup with deb-src entries made from the system's own Debian entries (same URIs,
# suites, components and keys), so the system's apt configuration stays as it was. Sourced by the
# scripts that build a Debian source for Windows.
# debian_source_apt WORK: writes the setup below WORK/apt and sets the array `apt` to the options
# that make apt-get use it.
debian_source_apt() {
local work=$1
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:?}")
mkdir -p "$work/apt/parts" "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
{
    # deb822 stanzas
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk -v codename="$codename" '
            function flush() {
                if (types ~ /(^| )deb( |$)/ && uris != "" && suites != "") {
                    n = split(suites, s, " "); keep = ""
                    for (i = 1; i <= n; i++)
                        if (s[i] == codename || index(s[i], codename "-") == 1) keep = keep " " s[i]
                    if (keep != "") {
                        print "Types: deb-src"; print "URIs: " uris; print "Suites:" keep
                        print "Components: " comps
                        if (signed != "") print "Signed-By: " signed
                        print ""
                    }
                }
                types = uris = suites = comps = signed = ""
            }
            /^[ \t]*#/ { next }
            /^[ \t]*$/ { flush(); next }
            { key = $1; sub(/:$/, "", key); $1 = ""; sub(/^ /, "")
              if (key == "Types") types = $0; else if (key == "URIs") uris = $0
              else if (key == "Suites") suites = $0; else if (key == "Components") comps = $0
              else if (key == "Signed-By") signed = $0
              else if (key == "Enabled" && $0 == "no") types = "" }
            END { flush() }' "$f"
    done
    # one-line entries
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        awk -v codename="$codename" '
            $1 == "deb" { i = 2; opts = ""
                if ($2 ~ /^\[/) { while ($i !~ /\]$/) { opts = opts " " $i; i++ } opts = opts " " $i; i++ }
                if ($(i+1) == codename || index($(i+1), codename "-") == 1) {
                    $1 = "deb-src"; print } }' "$f" | sed 's/^/#line /'
    done
} >"$work/apt/parts/system-src.sources"
# one-line entries go to their own file in their own format
grep '^#line ' "$work/apt/parts/system-src.sources" | sed 's/^#line //' >"$work/apt/sources.list" || true
sed -i '/^#line /d' "$work/apt/parts/system-src.sources"
if ! grep -q . "$work/apt/parts/system-src.sources" "$work/apt/sources.list"; then
    echo "no Debian source entry for $codename found in /etc/apt" >&2
    exit 1
fi
apt=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o "Dir::Etc::SourceParts=$work/apt/parts"
     -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache"
     -o "APT::Sandbox::User=$(id -un)" -o "Debug::NoLocking=1")
}
