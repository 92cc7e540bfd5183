#!/usr/bin/env bash
# Seeds fuzz/corpus/work_item_replies/ with the devserver's own replies: a
# devserver of the given build on a free loopback port and a scratch state,
# a question, a process and a business opportunity made as the app makes
# them, then each screen's reply asked for and written behind the byte that
# picks its screens in work_item_replies.cpp.
#
# It writes into the corpus that git tracks (a seed of the same name is
# replaced): look at `git status fuzz/corpus` afterwards and commit what
# should stay.
#
#   fuzz/seed_work_item_replies.sh build/dev

set -euo pipefail

build="${1:?usage: fuzz/seed_work_item_replies.sh <cmake build dir>}"
root="$(cd "$(dirname "$0")/.." && pwd)"
devserver="$build/tools/devserver/devserver"
out="$root/fuzz/corpus/work_item_replies"
[ -x "$devserver" ] || { echo "seed: $devserver is not built" >&2; exit 1; }
echo "seed: writing into $out, which git tracks (replacing seeds of the same name)"

state="$(mktemp -d)"
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
# The control routes answer only with the admin secret.
secret="$(python3 -c 'import secrets; print(secrets.token_hex(16))')"
"$devserver" --host 127.0.0.1 --port "$port" --state "$state" --seed "$root/tools/devserver/seed" \
    --admin-secret "$secret" >"$state/console.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$state"' EXIT
base="http://127.0.0.1:$port"
for _ in $(seq 100); do
    curl -s -o /dev/null -H "X-Kovara-Secret: $secret" "$base/_control/requests" && break
    sleep 0.1
done

me=13800000003
# One phone's connection: the sign-in's session cookie goes with every call,
# and the token service gives a token to the account signed in on it alone.
post() {  # path body -> reply
    curl -s -b "$state/cookies" -c "$state/cookies" -X POST "$base$1" \
        -H 'Content-Type: application/json' --data-binary "$2"
}
post /httpserver/auth/apis/m1_contact_voktlogin/v1.0 \
    "{\"type\":\"m1_contact_voktlogin\",\"version\":\"1.0\",\"id\":\"1\",\"action\":\"request\",\"username\":\"$me\",\"password\":\"123456\"}" >/dev/null
token="$(post /throwbill/CXF/rest/tokenservice/qrytoken "{\"phone_no\":\"$me\",\"user_id\":\"$me\"}" |
    python3 -c 'import json, sys; print(json.load(sys.stdin).get("token", ""))')"
[ -n "$token" ] || { echo "seed: the devserver gave $me no token" >&2; exit 1; }
# The body of a business call: the caller's fields, the token and the mobile.
body() {
    python3 -c 'import json, sys; d = json.loads(sys.argv[1]); d.update(token=sys.argv[2], phone_no=sys.argv[3], user_id=sys.argv[3]); print(json.dumps(d, ensure_ascii=False))' \
        "$1" "$token" "$me"
}
rest() { post "/throwbill/CXF/rest/$1" "$(body "$2")"; }
forum() { post "/voktForum/CXF/rest/knowledgeCommunity/$1" "$(body "$2")"; }
field() { python3 -c 'import json, sys; print(json.load(sys.stdin).get(sys.argv[1], ""))' "$1"; }
# seed <selector byte> <file name> <reply>
seed() {
    { printf "\\x$(printf %02x "$1")"; printf '%s' "$3"; } >"$out/$2"
}

mkdir -p "$out"
question="$(rest questionservice/newquestion '{"question_content":"打印机卡纸了","question_title":"","question_image":[],"question_voice":[],"scan_code":[],"is_urgent":"N"}' | field question_id)"
curl -s -o /dev/null -X POST "$base/_control/question/step" -H 'Content-Type: application/json' \
    -H "X-Kovara-Secret: $secret" \
    --data-binary "{\"question_id\":\"$question\",\"step\":\"assign\",\"expert\":\"13800000002\"}"
process="$(rest spservice/addSpInfo '{"sp_id":"SP02","sp_note":"网络时断时续","need_done_date":"2026-12-31","camera_list":[],"scancode_list":[]}' | field sid)"

# 0: the question lists; 6: a question's detail, its rating levels and trail.
seed 0 question_list "$(rest questionservice/qryquestionlistwithtag '{"page_no":"1","sp_tag":"0","page_size":"15","type":"1"}')"
seed 0 expert_groups "$(rest staffservice/findExpertGroup '{"page":"1","size":"15","tag":"0"}')"
seed 0 process_list "$(rest spservice/queryMySpInfoList '{"page_no":"1","sp_tag":"0"}')"
seed 6 question_detail "$(rest questionservice/qryquestion "{\"question_id\":\"$question\"}")"
seed 6 question_levels "$(rest evaluation/queryEvaluationInfo "{\"sp_code\":\"$question\",\"evaluationType\":\"question\"}")"
seed 6 question_trail "$(rest questionservice/queryFlowLocus "{\"question_id\":\"$question\"}")"
seed 6 reward_total "$(rest staffservice/qryRewardTotal '{}')"
# 1: the process catalogue, a process and its trail.
seed 1 process_catalogue "$(rest spservice/findAllCatAndSp '{}')"
seed 1 process_config "$(rest spservice/querySpConfig '{"sp_id":"SP01"}')"
seed 1 process_info "$(rest spservice/querySpInfo "{\"sid\":\"$process\"}")"
seed 1 process_trail "$(rest spservice/queryShortFlowTrack "{\"sid\":\"$process\"}")"
# 2: the business list and a track.
seed 2 business_list "$(rest HdBusinessService/hdbusinesslist '{"status":"0","page_no":"1","row_no":"9"}')"
seed 2 business_track "$(rest businessService/qryBusinessTrack '{"business_id":"B1"}')"
# 3: the projects, a project's detail, tasks and feedback.
seed 3 project_list "$(rest businessService/getProjectList '{}')"
project="$(rest businessService/getProjectList '{}' | python3 -c 'import json, sys; l = json.load(sys.stdin).get("PROJECTLIST", []); print(l[0].get("GROUP_ID", "C1") if l else "C1")')"
seed 3 project_detail "$(rest businessService/getProjectDetails "{\"circle_id\":\"$project\"}")"
seed 3 project_tasks "$(rest businessService/getTaskList "{\"circle_id\":\"$project\"}")"
seed 3 project_feedback "$(rest HdBusinessService/monthlyFeedBackList "{\"pro_circle_id\":\"$project\",\"page_no\":\"1\"}")"
# 4, 10, 16: the square, the forum and the user's page, a square question.
seed 4 square "$(forum qrySquareQuestionList '{"start":"1","row":"10","type":"0"}')"
seed 10 forum "$(forum showTalkList '{"start":"1","row":"10"}')"
seed 10 my_page "$(forum qryMyMessOfKnowledge '{}')"
seed 16 square_question "$(forum qryQuestionOfSquare '{"question_id":"SQ1"}')"
seed 16 square_answers "$(forum qryCommentList '{"trash_id":"SQ1","type":"7","start":"1","row":"10"}')"
# 5: the notices, a notice and the bulletins.
notices="$(rest questionservice/shownoticeandrole '{"read_status":"1"}')"
seed 5 notice_list "$notices"
notice="$(printf '%s' "$notices" | python3 -c 'import json, sys; l = json.load(sys.stdin).get("list", []); print(l[0].get("ID", "") if l else "")')"
seed 5 notice_detail "$(rest questionservice/shownoticemessage "{\"id\":\"$notice\"}")"
seed 5 bulletins "$(rest afficheService/qryAllAffiche '{"start":"1","rows":"10"}')"
echo "seed: $(ls "$out" | wc -l) replies in $out; git status fuzz/corpus shows what changed"
