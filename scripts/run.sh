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
registrar_pid=""
phone_pid=""
stop_one() {
  if [ -n "$1" ] && kill -0 "$1" 2>/dev/null; then
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}
# The program has ended by then: the bus goes last, after what uses it.
stop_all() {
  stop_one "$phone_pid"
  stop_one "$registrar_pid"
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
# A loopback UDP port: the one asked for when it is free, else one the system gives.
free_udp_port() {
  python3 - "${1:-}" <<'EOF'
import socket, sys
def bound(port):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        s.bind(("127.0.0.1", port))
        return s.getsockname()[1]
    except OSError:
        return 0
    finally:
        s.close()
wanted = int(sys.argv[1]) if sys.argv[1].isdigit() else 0
print((bound(wanted) if wanted else 0) or bound(0))
EOF
}

# kamailio as the registrar and proxy on loopback: every account of the stand-in with
# its secret (the web id the message server hands out) as its digest password; a new call
# is challenged when its caller has an account, and the proxy then asserts who called.
# Beside it a baresip phone registered as the answering contact picks up every call at
# once and sends a tone; both stop when the program ends.
start_registrar() {
  local port="$1" accounts="$2" sip="$state_dir/sip" lines="" id secret
  mkdir -p "$sip/phone"
  chmod 700 "$sip"
  while IFS='=' read -r id secret; do
    [[ "$id" =~ ^[0-9]+$ && "$secret" =~ ^[0-9]+$ ]] || continue
    lines+="  if (\$fU == \"$id\") \$var(password) = \"$secret\";"$'\n'
  done <"$accounts"
  (umask 077 && cat >"$sip/kamailio.cfg" <<EOF
#!KAMAILIO
debug=1
log_stderror=yes
children=1
disable_tcp=yes
auto_aliases=no
listen=udp:127.0.0.1:$port
loadmodule "tm.so"
loadmodule "sl.so"
loadmodule "rr.so"
loadmodule "pv.so"
loadmodule "maxfwd.so"
loadmodule "siputils.so"
loadmodule "textops.so"
loadmodule "auth.so"
loadmodule "usrloc.so"
loadmodule "registrar.so"
modparam("usrloc", "db_mode", 0)
modparam("auth", "nonce_expire", 300)
route[ACCOUNT] {
  \$var(password) = "";
$lines}
request_route {
  if (!mf_process_maxfwd_header("10")) { sl_send_reply("483", "Too Many Hops"); exit; }
  if (has_totag()) {
    if (loose_route()) { t_relay(); exit; }
    if (is_method("ACK")) { if (t_check_trans()) t_relay(); exit; }
    sl_send_reply("404", "Not Here");
    exit;
  }
  if (is_method("CANCEL")) { if (t_check_trans()) t_relay(); exit; }
  if (t_check_trans()) exit;
  route(ACCOUNT);
  if (is_method("REGISTER")) {
    if (!pv_www_authenticate("\$td", "\$var(password)", "0")) { www_challenge("\$td", "1"); exit; }
    if (!save("location")) sl_reply_error();
    exit;
  }
  if (is_method("INVITE")) {
    remove_hf("P-Asserted-Identity");
    if (\$var(password) != "") {
      if (!pv_proxy_authenticate("\$fd", "\$var(password)", "0")) { proxy_challenge("\$fd", "1"); exit; }
      append_hf("P-Asserted-Identity: <sip:\$fU@\$fd>\\r\\n");
    }
    consume_credentials();
    record_route();
  }
  if (!lookup("location")) { sl_send_reply("404", "Not Found"); exit; }
  t_relay();
}
EOF
  )
  kamailio -f "$sip/kamailio.cfg" -DD -E -Y "$sip" -w "$sip" -m 32 -M 8 >"$sip/kamailio.out" 2>&1 &
  registrar_pid=$!

  local echo_id echo_secret phone_port rtp_port
  echo_id="$(sed -n 's/^answering_contact=//p' "$addresses")"
  echo_secret="$(sed -n "s/^$echo_id=//p" "$accounts")"
  phone_port="$(free_udp_port)"
  rtp_port="$(( $(free_udp_port) & ~1 ))"
  cat >"$sip/alsa-null.conf" <<'EOF'
</usr/share/alsa/alsa.conf>
pcm.!default { type null }
EOF
  cat >"$sip/phone/config" <<EOF
sip_listen		127.0.0.1:$phone_port
net_interface		127.0.0.1
rtp_ports		$rtp_port-$((rtp_port + 19))
module_path		/usr/lib/baresip/modules
module			g711.so
module			ausine.so
module			alsa.so
module			account.so
module			menu.so
audio_player		alsa,default
audio_source		ausine,440
# The tone module makes only 48 kHz stereo; baresip resamples it for the call.
ausrc_srate		48000
ausrc_channels		2
audio_alert		alsa,default
EOF
  (umask 077 && echo "<sip:$echo_id@127.0.0.1:$port>;auth_pass=$echo_secret;regint=600;answermode=auto;audio_codecs=PCMU,PCMA" \
    >"$sip/phone/accounts")
  HOME="$sip/phone" ALSA_CONFIG_PATH="$sip/alsa-null.conf" baresip -f "$sip/phone" </dev/null >"$sip/phone.out" 2>&1 &
  phone_pid=$!
  echo "Регистратор SIP: 127.0.0.1:$port; контакт $echo_id отвечает на звонки (тон 440 Гц)"
  # A machine without a sound card still calls: the program plays into the null device.
  if ! grep -q '^ *[0-9]' /proc/asound/cards 2>/dev/null; then
    export ALSA_CONFIG_PATH="$sip/alsa-null.conf"
    echo "Звуковой карты нет: разговор идёт через пустое устройство ALSA"
  fi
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
  # The soft-phone's registrar keeps its port from run to run, since the service's server
  # list names it; another one is taken only when that one is busy now.
  sip_port=""
  sip_args=()
  if command -v kamailio >/dev/null && command -v baresip >/dev/null; then
    sip_port="$(free_udp_port "$(cat "$state_dir/sip-port" 2>/dev/null || true)")"
    echo "$sip_port" >"$state_dir/sip-port"
    sip_args=(--sip-host "127.0.0.1:$sip_port")
  else
    echo "Нет kamailio или baresip: звонки в демонстрации недоступны" >&2
  fi
  addresses="$state_dir/addresses"
  rm -f "$addresses"
  "$build/tools/localservice/ovant-localservice" --data "$state_dir" \
    --address-file "$addresses" ${sip_args[@]+"${sip_args[@]}"} >"$state_dir/service.out" 2>&1 &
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
  sip_accounts="$(value sip_accounts)"
  if [ -n "$sip_port" ] && [ -n "$sip_accounts" ]; then
    start_registrar "$sip_port" "$sip_accounts"
  fi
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
