#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. Unless a server is given
# (--server HOST:PORT), it also builds and starts the local stand-in for the service, so
# the program can be tried with no way to the real one; the stand-in stops when the
# program ends. Both keep their data under the XDG data folder, never in the repository:
# the program's folder (its "ovant-center.ini" points at the service) and the service's
# state, which the next run continues. Other arguments go to the program.
# Where no desktop secret store answers (xvfb-run, a bare console), the demo gets one of
# its own, so that "Сохранять пароль" works: a private session bus and gnome-keyring with
# an unlocked login collection, kept in the demo folder.
# OVANT_PREBUILT=<build folder> uses the programs of a build that is already there.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

server=""
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --server) server="${2:?--server needs HOST:PORT}"; shift 2 ;;
    --server=*) server="${1#--server=}"; shift ;;
    *) args+=("$1"); shift ;;
  esac
done
if [ -n "$server" ] && ! [[ "$server" =~ ^[^:[:space:]]+:[0-9]+$ ]]; then
  echo "run.sh: --server ждёт HOST:PORT, а получено «$server»" >&2
  exit 2
fi

if [ -n "${OVANT_PREBUILT:-}" ]; then
  # A build folder that already holds both programs (the tests run this script on
  # theirs): nothing is installed or built.
  build="$OVANT_PREBUILT"
else
  bash "$top/scripts/install-deps.sh"
  build="$top/build/release"
  # Configured once: ninja configures again by itself when a CMake file has changed,
  # and a build that has nothing to do is over in a moment.
  if [ ! -f "$build/build.ninja" ]; then
    echo "Первая сборка программы: минуты 3-5 на 8 свободных ядрах, 7-12 на двух."
    # The stand-in is built from the test peers, so the tests are configured (not built).
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOVANT_TESTS=ON \
      -DOVANT_BENCHMARKS=OFF >/dev/null
  fi
  targets=(Ovantcenter)
  [ -n "$server" ] || targets+=(ovant-localservice)
  cmake --build "$build" ${OVANT_JOBS:+-j "$OVANT_JOBS"} --target "${targets[@]}"
fi

demo="${XDG_DATA_HOME:-$HOME/.local/share}/ovantcenter-demo"
program_dir="$demo/program"
state_dir="$demo/service"
mkdir -p "$program_dir" "$state_dir"
ini="$program_dir/ovant-center.ini"

# Sets one key of the ini file, keeping every other line (the program writes there too).
ini_set() {
  local section="$1" key="$2" value="$3" tmp
  tmp="$(mktemp "$ini.XXXXXX")"
  [ -f "$ini" ] || : >"$ini"
  awk -v s="[$section]" -v k="$key" -v v="$value" '
    BEGIN { IGNORECASE = 1 }
    function put() { if (!done) { print k "=" v; done = 1 } }
    /^\[/ { if (in_s) put(); in_s = (tolower($0) == tolower(s)); seen = seen || in_s; print; next }
    in_s && tolower(substr($0, 1, length(k) + 1)) == tolower(k "=") { put(); next }
    { print }
    END { if (in_s) put(); else if (!seen) { print s; put() } }
  ' "$ini" >"$tmp"
  mv "$tmp" "$ini"
}

service_pid=""
keyring_pid=""
bus_pid=""
stop_one() {
  if [ -n "$1" ] && kill -0 "$1" 2>/dev/null; then
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}
# The program has ended by then: the bus goes last, after what uses it.
stop_all() {
  stop_one "$service_pid"
  stop_one "$keyring_pid"
  stop_one "$bus_pid"
}
trap stop_all EXIT

# The default collection, where the program saves its password, answers on the bus.
login_collection_answers() {
  timeout 10 dbus-send --session --print-reply --dest=org.freedesktop.secrets \
    /org/freedesktop/secrets/aliases/default org.freedesktop.DBus.Properties.Get \
    string:org.freedesktop.Secret.Collection string:Label >/dev/null 2>&1
}
secrets_owned() {
  timeout 10 dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
}
start_demo_keyring() {
  local home="$demo/keyring"
  mkdir -p "$home/run" "$home/data"
  chmod 700 "$home" "$home/run"
  # The demo keyring's own password, made at the first run and readable by the owner
  # only: gnome-keyring makes and unlocks a login collection only with a password.
  if [ ! -s "$home/unlock" ]; then
    (umask 077 && head -c 24 /dev/urandom | base64 >"$home/unlock")
  fi
  local address
  address="$(XDG_RUNTIME_DIR="$home/run" dbus-daemon --session --fork --print-address=1 \
    --print-pid=1)" || return 1
  export DBUS_SESSION_BUS_ADDRESS="${address%%$'\n'*}"
  bus_pid="${address##*$'\n'}"
  XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" \
    gnome-keyring-daemon --foreground --unlock --components=secrets \
    <"$home/unlock" >"$home/daemon.out" 2>&1 &
  keyring_pid=$!
  # Asked only once it owns its name: an earlier question would start another one.
  for _ in $(seq 600); do
    secrets_owned && login_collection_answers && break
    kill -0 "$keyring_pid" 2>/dev/null || break
    sleep 0.1
  done
  login_collection_answers || return 1
  echo "Хранилище паролей рабочего стола не отвечает: для демонстрации запущено своё" \
    "(шина D-Bus и gnome-keyring), оно хранит пароль в $home"
}
if { [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || ! login_collection_answers; } &&
  command -v dbus-daemon >/dev/null && command -v gnome-keyring-daemon >/dev/null; then
  if ! start_demo_keyring; then
    echo "Своё хранилище паролей не запустилось: \"Сохранять пароль\" не сработает" >&2
    cat "$demo/keyring/daemon.out" >&2 2>/dev/null || true
  fi
fi

if [ -n "$server" ]; then
  host="${server%:*}"
  port="${server##*:}"
  auth_url=""
  ca_file=""
  echo "Используется сервис $host:$port; местная замена не запускается."
else
  addresses="$state_dir/addresses"
  rm -f "$addresses"
  "$build/tools/localservice/ovant-localservice" --data "$state_dir" \
    --address-file "$addresses" >"$state_dir/service.out" 2>&1 &
  service_pid=$!
  for _ in $(seq 300); do
    [ -f "$addresses" ] && break
    kill -0 "$service_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -f "$addresses" ]; then
    echo "Местная замена сервиса не запустилась:" >&2
    cat "$state_dir/service.out" >&2
    exit 1
  fi
  value() { sed -n "s/^$1=//p" "$addresses"; }
  host="$(value host)"
  port="$(value port)"
  auth_url="$(value auth_url)"
  [ -n "$auth_url" ] || auth_url="$(value account_url)"
  ca_file="$(value ca_file)"
  cat "$state_dir/service.out"
fi

ini_set Ovant_Settings AutoSetOvantServers 0
ini_set Ovant_Servers ServersNumber 1
ini_set Ovant_Servers Server_1_Host "$host"
ini_set Ovant_Servers Server_1_Port "$port"
ini_set Ovant_Servers Server_1_Actual 1
# Empty with --server, so that a stand-in's address and certificate of an earlier run
# are not kept: the program then asks the service's own account server.
ini_set Connecting AuthUrl "$auth_url"
# The stand-in's https front has a certificate of its own, trusted beside the system's.
ini_set Connecting CaFile "$ca_file"
echo "Данные программы: $program_dir"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Нет экрана (DISPLAY не задан): запустите под X, например xvfb-run -a bash scripts/run.sh" >&2
  exit 1
fi
rc=0
"$build/shell/Ovantcenter" "-DBPATH=$program_dir" "-INIPATH=$program_dir" ${args[@]+"${args[@]}"} || rc=$?
exit "$rc"
