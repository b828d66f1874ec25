#!/usr/bin/env bash
# Runs a real Icecast server on 127.0.0.1 with one live mount fed by ffmpeg,
# for tests and benchmarks that want a genuine radio server rather than our
# own fixture. Everything it starts is stopped again: after --seconds, on
# SIGTERM/SIGINT/SIGHUP, on "stop", or (with --control-stdin) when stdin closes.
#
# Usage: run-icecast.sh [options]
#   --seconds N       lifetime (default 60)
#   --mount PATH      mount point (default /quorane.mp3)
#   --name TEXT       station name sent by the source as icy-name (default "Quorane Icecast")
#   --codec mp3|aac|ogg   what the source sends (default mp3, 128 kbit/s)
#   --frequency HZ    pitch of the sine tone (default 1000)
#   --lavfi GRAPH     what the source plays instead: an ffmpeg lavfi source
#                     graph (44.1 kHz), e.g. songs of their own schedule
#   --bitrate KBPS    encoding bitrate, announced by the source (default 128)
#   --no-br           the source does not announce its bitrate: no icy-br
#   --title TEXT      first stream title: set once the mount is live (mp3,
#                     aac), or the stream's own comment from the start (ogg)
#   --control-stdin   read commands from stdin: "title TEXT" sets the stream
#                     title (answered by TITLE_SET=TEXT); "restart-source N TEXT"
#                     stops the source, starts it again N seconds later with
#                     the title TEXT (answered by SOURCE_GONE=1, then
#                     SOURCE_BACK=TEXT); "stop" ends; EOF ends
#
# Prints, one per line, once the mount is live (machine-readable):
#   PORT=  URL=  MOUNT=  ADMIN_USER=  ADMIN_PASSWORD=  SOURCE_PASSWORD=
#   ADMIN_METADATA_URL=  (append the URL-encoded title; basic auth as admin)
#   SOURCE_STARTED_AT=   ($EPOCHREALTIME when the source began to play)
#   READY=1
# On failure prints ERROR=reason and exits 1 (exit 77 when icecast2 or ffmpeg
# is not installed, so callers can skip).
#
# A title can also be set from elsewhere:
#   curl -u admin:PASS "http://127.0.0.1:PORT/admin/metadata?mount=/quorane.mp3&mode=updinfo&song=TEXT"
set -u

seconds=60
mount=/quorane.mp3
name="Quorane Icecast"
codec=mp3
frequency=1000
lavfi=""
bitrate=128
announce_br=1
title=""
control_stdin=0

while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --mount) mount=$2; shift 2 ;;
    --name) name=$2; shift 2 ;;
    --codec) codec=$2; shift 2 ;;
    --frequency) frequency=$2; shift 2 ;;
    --lavfi) lavfi=$2; shift 2 ;;
    --bitrate) bitrate=$2; shift 2 ;;
    --no-br) announce_br=0; shift ;;
    --title) title=$2; shift 2 ;;
    --control-stdin) control_stdin=1; shift ;;
    *) echo "ERROR=unknown option $1"; exit 2 ;;
  esac
done

for tool in icecast2 ffmpeg curl; do
  command -v "$tool" >/dev/null 2>&1 || { echo "ERROR=$tool is not installed"; exit 77; }
done

case "$codec" in
  mp3) encode=(-c:a libmp3lame -b:a "${bitrate}k" -f mp3); ctype=audio/mpeg ;;
  aac) encode=(-c:a aac -b:a "${bitrate}k" -f adts); ctype=audio/aac ;;
  ogg) encode=(-c:a libvorbis -b:a "${bitrate}k" -f ogg); ctype=audio/ogg ;;
  *) echo "ERROR=unknown codec $codec"; exit 2 ;;
esac

workdir=$(mktemp -d /tmp/quorane-icecast.XXXXXX)
# icecast2 and ffmpeg each run under timeout, bounded by this script's own
# lifetime and a margin: they stop by themselves even when this script is
# killed before its clean-up can run (SIGKILL, or a parent that gave up).
# --foreground keeps them in this script's process group, as a caller that
# ends the group expects.
bound=(timeout --foreground -k 5 $((seconds + 30)))
icecast_pid=""
feeder_pid=""

cleanup() {
  trap - EXIT TERM INT HUP
  [ -n "$feeder_pid" ] && kill "$feeder_pid" 2>/dev/null
  # Stop icecast itself and let runuser reap it and exit: killing runuser
  # first would leave icecast to a parent that may never reap it.
  if [ -f "$workdir/icecast.pid" ]; then
    kill "$(cat "$workdir/icecast.pid")" 2>/dev/null
  elif [ -n "$icecast_pid" ]; then
    kill "$icecast_pid" 2>/dev/null
  fi
  # Bounded wait: icecast and ffmpeg stop within a second of SIGTERM (their
  # pids here are those of timeout or runuser, which end with them).
  for _ in $(seq 1 50); do
    alive=0
    for p in $feeder_pid $icecast_pid; do
      kill -0 "$p" 2>/dev/null && alive=1
    done
    [ $alive -eq 0 ] && break
    sleep 0.1
  done
  if [ -f "$workdir/icecast.pid" ]; then
    p=$(cat "$workdir/icecast.pid")
    # Only while that number still is our icecast, never a recycled one.
    grep -qs icecast2 "/proc/$p/comm" && kill -9 "$p" 2>/dev/null
  fi
  # No SIGKILL for the timeout processes: that would leave their child
  # unbounded. The SIGTERM they were sent also armed their own SIGKILL for
  # the child 5 s on, so the wait below ends.
  wait 2>/dev/null
  rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 0' TERM INT HUP

secret() { head -c 9 /dev/urandom | od -An -tx1 | tr -d ' \n'; }
source_password=$(secret)
admin_password=$(secret)

# Plain ASCII text goes into the URL as is; everything else is percent-encoded.
urlencode() {
  local LC_ALL=C # walk bytes, not characters, so UTF-8 is encoded byte by byte
  local s=$1 out="" c i
  for ((i = 0; i < ${#s}; i++)); do
    c=${s:i:1}
    case "$c" in
      [a-zA-Z0-9.~_-]) out+=$c ;;
      *) out+=$(printf '%%%02X' "'$c") ;;
    esac
  done
  printf '%s' "$out"
}

port_is_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

write_config() {
  cat >"$workdir/icecast.xml" <<EOF
<icecast>
  <location>127.0.0.1</location>
  <admin>quorane@localhost</admin>
  <hostname>127.0.0.1</hostname>
  <limits>
    <clients>50</clients>
    <sources>4</sources>
    <queue-size>524288</queue-size>
    <client-timeout>30</client-timeout>
    <header-timeout>15</header-timeout>
    <source-timeout>10</source-timeout>
    <burst-on-connect>1</burst-on-connect>
    <burst-size>65535</burst-size>
  </limits>
  <authentication>
    <source-password>$source_password</source-password>
    <relay-password>$source_password</relay-password>
    <admin-user>admin</admin-user>
    <admin-password>$admin_password</admin-password>
  </authentication>
  <listen-socket>
    <port>$1</port>
    <bind-address>127.0.0.1</bind-address>
  </listen-socket>
  <fileserve>1</fileserve>
  <paths>
    <basedir>/usr/share/icecast2</basedir>
    <logdir>$workdir</logdir>
    <webroot>/usr/share/icecast2/web</webroot>
    <adminroot>/usr/share/icecast2/admin</adminroot>
    <pidfile>$workdir/icecast.pid</pidfile>
  </paths>
  <logging>
    <accesslog>access.log</accesslog>
    <errorlog>error.log</errorlog>
    <loglevel>2</loglevel>
  </logging>
  <security>
    <chroot>0</chroot>
  </security>
</icecast>
EOF
}

# icecast2 refuses to run as root: run it as its own user, which must be able
# to read the configuration and write the logs.
start_icecast() {
  if [ "$(id -u)" -eq 0 ]; then
    chown -R icecast2 "$workdir"
    runuser -u icecast2 -- "${bound[@]}" icecast2 -c "$workdir/icecast.xml" >"$workdir/stdout.log" 2>&1 &
  else
    "${bound[@]}" icecast2 -c "$workdir/icecast.xml" >"$workdir/stdout.log" 2>&1 &
  fi
  icecast_pid=$!
}

admin() { curl -s -f --max-time 3 -u "admin:$admin_password" "http://127.0.0.1:$port$1"; }

# Another process may take the port between the check and the bind; try a few.
port=""
for _ in 1 2 3 4 5; do
  candidate=$((20000 + RANDOM % 40000))
  port_is_free "$candidate" || continue
  write_config "$candidate"
  start_icecast
  for _ in $(seq 1 50); do
    if curl -s -f --max-time 1 -o /dev/null "http://127.0.0.1:$candidate/status-json.xsl"; then
      port=$candidate
      break
    fi
    kill -0 "$icecast_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$port" ] && break
  kill "$icecast_pid" 2>/dev/null
  wait "$icecast_pid" 2>/dev/null
  icecast_pid=""
done
if [ -z "$port" ]; then
  echo "ERROR=icecast did not start: $(tail -c 300 "$workdir/error.log" "$workdir/stdout.log" 2>/dev/null | tr '\n' ' ')"
  exit 1
fi

# The source speaks Icecast's PUT protocol through ffmpeg's plain HTTP output
# rather than its icecast:// one, because only so can it send Ice-Audio-Info,
# from which Icecast makes the icy-br header that real sources produce.
source_headers="Ice-Name: $name"$'\r\n'"Ice-Public: 0"$'\r\n'
[ $announce_br -eq 1 ] && source_headers+="Ice-Audio-Info: bitrate=$bitrate"$'\r\n'
# An Ogg stream carries its title in the comment header of each chain: the
# source sets it from the start. MP3 titles go through the admin interface.
start_feeder() {
  local comment=()
  [ "$codec" = ogg ] && [ -n "$1" ] && comment=(-metadata "title=$1")
  "${bound[@]}" ffmpeg -nostdin -hide_banner -loglevel error -re \
    -f lavfi -i "${lavfi:-sine=frequency=$frequency:sample_rate=44100}" -ac 2 "${encode[@]}" "${comment[@]}" \
    -method PUT -chunked_post 0 -send_expect_100 1 -auth_type basic \
    -content_type "$ctype" -headers "$source_headers" \
    "http://source:$source_password@127.0.0.1:$port$mount" >"$workdir/feeder.log" 2>&1 &
  feeder_pid=$!
  feeder_started=$EPOCHREALTIME
}

# Until Icecast lists the mount (a source connected), at most 10 s.
wait_for_mount() {
  for _ in $(seq 1 100); do
    admin /admin/listmounts | grep -q "mount=\"$mount\"" && return 0
    kill -0 "$feeder_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

start_feeder "$title"
if ! wait_for_mount; then
  echo "ERROR=the source did not connect: $(tr '\n' ' ' <"$workdir/feeder.log")"
  exit 1
fi

metadata_url="http://127.0.0.1:$port/admin/metadata?mount=$mount&mode=updinfo&song="
# No charset parameter: Icecast 2.4 then passes the bytes through unchanged,
# so a UTF-8 title reaches the listener as UTF-8.
set_title() { admin "/admin/metadata?mount=$mount&mode=updinfo&song=$(urlencode "$1")" >/dev/null; }
[ -n "$title" ] && [ "$codec" != ogg ] && set_title "$title"

echo "PORT=$port"
echo "URL=http://127.0.0.1:$port$mount"
echo "MOUNT=$mount"
echo "ADMIN_USER=admin"
echo "ADMIN_PASSWORD=$admin_password"
echo "SOURCE_PASSWORD=$source_password"
echo "ADMIN_METADATA_URL=$metadata_url"
echo "SOURCE_STARTED_AT=$feeder_started"
echo "READY=1"

deadline=$((SECONDS + seconds))
while [ $SECONDS -lt $deadline ]; do
  if ! kill -0 "$feeder_pid" 2>/dev/null || ! kill -0 "$icecast_pid" 2>/dev/null; then
    echo "ERROR=icecast or its source stopped early"
    exit 1
  fi
  if [ $control_stdin -eq 1 ]; then
    line=""
    IFS= read -r -t 1 line
    rc=$?
    if [ $rc -gt 128 ]; then
      continue # timeout: nothing asked
    elif [ $rc -ne 0 ] && [ -z "$line" ]; then
      exit 0 # stdin closed: the caller is gone
    fi
    case "$line" in
      "title "*)
        if set_title "${line#title }"; then
          echo "TITLE_SET=${line#title }"
        else
          echo "ERROR=title not set"
        fi
        ;;
      "restart-source "*)
        # The source goes away (Icecast drops its listeners and answers 404
        # for the mount), and comes back N seconds later with a new title.
        rest=${line#restart-source }
        away=${rest%% *}
        new_title=${rest#"$away"}
        new_title=${new_title# }
        kill "$feeder_pid" 2>/dev/null
        wait "$feeder_pid" 2>/dev/null
        echo "SOURCE_GONE=1"
        sleep "$away"
        start_feeder "$new_title"
        if wait_for_mount; then
          [ "$codec" != ogg ] && [ -n "$new_title" ] && set_title "$new_title"
          echo "SOURCE_BACK=$new_title"
        else
          echo "ERROR=the source did not come back"
          exit 1
        fi
        ;;
      stop) exit 0 ;;
    esac
  else
    sleep 1
  fi
done
exit 0
