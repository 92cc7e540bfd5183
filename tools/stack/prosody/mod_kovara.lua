-- mod_kovara: the operator server's share of the app's message body protocol,
-- and the loopback admin API through which the devserver talks to Prosody.
--
-- Loaded on the VirtualHost (receipts, stamps, archive, admin API, room
-- messages for members out of the room) and on the MUC component (stamps,
-- archive and delivery to absent members of room messages).

local st = require "util.stanza";
local jid = require "util.jid";
local json = require "util.json";
local array = require "util.array";
local uuid = require "util.uuid";
local xml = require "util.xml";
local http_util = require "util.http";
local hashes = require "util.hashes";
local usermanager = require "core.usermanager";
local rostermanager = require "core.rostermanager";
local nodeprep = require "util.encodings".stringprep.nodeprep;

local MARK = "@@@kovara-vesko@@@v1.0";
local CLIENT_RECEIPT = "m1_feedback_msg" .. MARK;
local READ_SUFFIX = "|||subtype=1";
local SERVER_RECEIPT = "server_feedback_msg" .. MARK;
local PEER_RECEIPT = "server_feedback_client_msg" .. MARK;
local DELAY_NS = "urn:xmpp:delay";
local LEGACY_DELAY_NS = "jabber:x:delay";

local domain = module:get_option_string("kovara_domain", module.host);
local muc_domain = module:get_option_string("kovara_muc_domain", "conference." .. domain);
-- The account the server speaks as; nobody signs in with it.
local system_account = module:get_option_string("kovara_system_account", "900");

-- Clients read the server's delay stamp as "yyyy-MM-dd HH:mm:ss" in China
-- time (UTC+8), not in the XEP-0082 form.
local function china_stamp(t)
	return os.date("!%Y-%m-%d %H:%M:%S", (t or os.time()) + 8 * 3600);
end

local function is_receipt_body(body)
	return body ~= nil and body:sub(1, #"server_feedback") == "server_feedback"
		or body == CLIENT_RECEIPT or body == CLIENT_RECEIPT .. READ_SUFFIX;
end

-- The server's clock is the one the conversation order relies on, so any
-- delay the writer put on the message gives way to the server's own, said
-- by `by` (XEP-0203's from: the server's domain, or the room that carried
-- it). Readers take a stamp as the server's time only from those.
local function stamp(stanza, now, by)
	stanza:maptags(function(tag)
		if tag.name == "delay" and tag.attr.xmlns == DELAY_NS then return nil; end
		-- The legacy form (XEP-0091) is a writer's stamp all the same.
		if tag.name == "x" and tag.attr.xmlns == LEGACY_DELAY_NS then return nil; end
		return tag;
	end);
	-- Offline storage and room history append XEP-0203 delays later; ours
	-- stays the first, which is the one the app reads.
	stanza:reset();
	stanza:tag("delay", { xmlns = DELAY_NS, from = by or domain, stamp = china_stamp(now) }):up();
end

local function archive(record)
	prosody.hosts[domain].events.fire_event("kovara-archive", record);
end

-- The affiliations that make a user a member of a room.
local MEMBER_AFFILIATIONS = { owner = true, admin = true, member = true };

-- The user an occupant nick "<mobile>_<resource>" (or a bare "<mobile>")
-- names; the system account counts though nobody signs in with it.
local function nick_owner(nick)
	local node = nick and nodeprep(nick:match("^([^_]+)") or "");
	if not node or node == "" then return nil; end
	if node == system_account or usermanager.user_exists(node, domain) then return node .. "@" .. domain; end
	return nil;
end

--------------------------------------------------------------------------------
-- MUC component: live room messages carry the server stamp the app needs to
-- accept them, land in the archive, and reach every member, in the room or
-- not.
--------------------------------------------------------------------------------
if module:get_host_type() == "component" then
	-- The members with no occupant in the room: whose app is closed, was
	-- killed, lost its connection or has not entered the room again yet.
	local function absent_members(room)
		local present = {};
		for _, occupant in room:each_occupant() do present[occupant.bare_jid] = true; end
		local absent = {};
		for member, affiliation in room:each_affiliation() do
			if MEMBER_AFFILIATIONS[affiliation] and not present[member] then absent[#absent + 1] = member; end
		end
		return absent;
	end

	module:hook("muc-broadcast-message", function(event)
		local room, stanza = event.room, event.stanza;
		local body = stanza:get_child_text("body");
		if stanza.attr.type ~= "groupchat" or not body or is_receipt_body(body) then return; end
		local now = os.time();
		stamp(stanza, now, room.jid);
		local occupant = room:get_occupant_by_nick(stanza.attr.from);
		-- A message the server says as a nick nobody occupies (the admin
		-- API's /say) is archived under the user that nick names.
		archive({
			from = occupant and occupant.bare_jid or nick_owner(jid.resource(stanza.attr.from)) or stanza.attr.from,
			to = room.jid, type = "groupchat", id = stanza.attr.id, body = body, stamp = now,
		});
		-- Each absent member gets the message as the room sends it (its writer's
		-- occupant address, its id, its stamp) at their bare address; the
		-- VirtualHost hands it to their terminals online or keeps it offline.
		for _, member in ipairs(absent_members(room)) do
			local copy = st.clone(stanza);
			copy.attr.to = member;
			module:send(copy);
		end
	end, 10);

	-- A nick "<mobile>_<resource>" names its writer, and readers take it at
	-- its word: the system account's nick is how the operator's notices are
	-- told from members' speech. So an occupant may only take a nick that
	-- names itself; "900" and anyone else's number stay with their owners
	-- (the admin API's /say needs no occupant).
	local function names_self(nick, real_jid)
		local owner = nick and nodeprep(nick:match("^([^_]*)") or "");
		local node = jid.node(real_jid);
		return owner ~= nil and owner ~= "" and node ~= nil and owner == nodeprep(node);
	end
	local function refuse_nick(event, occupant)
		local nick = occupant and jid.resource(occupant.nick);
		if names_self(nick, event.stanza.attr.from) then return; end
		event.origin.send(st.error_reply(event.stanza, "cancel", "not-allowed",
			"A nick begins with your own user name", event.room.jid));
		return true;
	end
	module:hook("muc-occupant-pre-join", function(event) return refuse_nick(event, event.occupant); end, 5);
	module:hook("muc-occupant-pre-change", function(event) return refuse_nick(event, event.dest_occupant); end, 5);
	-- Who belongs to a room is the operator's room service's to say (the
	-- admin API): a member the app did not get from it would be a room it
	-- never knew of. Occupants may still take a membership away.
	module:hook("muc-pre-set-affiliation", function(event)
		-- The server's own changes (the admin API, a room's maker) come without an actor.
		if event.actor == nil or event.affiliation == "none" then return; end
		event.allowed = false;
		event.error = { type = "cancel", condition = "not-allowed" };
	end);
	-- A room the operator has ended (an expert group after its end notice)
	-- takes no more words from its occupants; the server's own notices
	-- (the admin API's /say) still go out.
	module:hook("muc-occupant-groupchat", function(event)
		if not event.room._data.kovara_ended then return; end
		event.origin.send(st.error_reply(event.stanza, "cancel", "not-allowed", "This room has ended"));
		return true;
	end, 60);
	-- Nor is a room made by a join under someone else's nick, nor under a
	-- name only the operator gives: its work items ("dorva_..."), its
	-- service accounts ("gz..."), the system account's keys ("900",
	-- "900_..."), or an expert room "dv_<kind>_<owner>_..." of another owner,
	-- whose phone would count it as its own.
	local function operator_room(room_jid, real_jid)
		local node = (jid.node(room_jid) or ""):lower();
		if node:sub(1, 6) == "dorva_" or node:sub(1, 2) == "gz" or node == system_account
			or node:sub(1, #system_account + 1) == system_account .. "_" then
			return true;
		end
		local owner = node:match("^dv_[^_]*_([^_]*)");
		return owner ~= nil and owner ~= (jid.node(real_jid) or ""):lower();
	end
	module:hook("muc-room-pre-create", function(event)
		local stanza = event.stanza;
		if stanza.name ~= "presence" then return; end
		local reason;
		if operator_room(stanza.attr.to, stanza.attr.from) then
			reason = "This room name is the operator's to give";
		elseif not names_self(jid.resource(stanza.attr.to), stanza.attr.from) then
			reason = "A nick begins with your own user name";
		else
			return;
		end
		event.origin.send(st.error_reply(stanza, "cancel", "not-allowed", reason, jid.bare(stanza.attr.to)));
		return true;
	end, 5);
	return;
end

--------------------------------------------------------------------------------
-- VirtualHost: receipts.
--------------------------------------------------------------------------------
local function muc_module()
	local host = prosody.hosts[muc_domain];
	return host and host.modules and host.modules.muc;
end

-- The writer of a room message, from the occupant address a reader's receipt
-- was sent to; when the writer has left, from the "<mobile>_<resource>" nick.
local function room_writer(occupant_jid)
	local room_jid, nick = jid.bare(occupant_jid), select(3, jid.split(occupant_jid));
	local muc = muc_module();
	local room = muc and muc.get_room_from_jid(room_jid);
	local occupant = room and room:get_occupant_by_nick(occupant_jid);
	if occupant then return occupant.bare_jid; end
	local writer = nick_owner(nick);
	-- The system account reads no receipts.
	if writer == system_account .. "@" .. domain then return nil; end
	return writer;
end

local function set_body(stanza, text)
	stanza:maptags(function(tag)
		if tag.name == "body" and (tag.attr.xmlns == nil or tag.attr.xmlns == "jabber:client") then
			return nil;
		end
		return tag;
	end);
	stanza:tag("body"):text(text):up();
end

local function on_outgoing_message(event)
	local origin, stanza = event.origin, event.stanza;
	if origin.type ~= "c2s" then return; end
	local body = stanza:get_child_text("body");
	if not body then return; end

	-- A reader's receipt becomes the receipt its writer understands.
	if body == CLIENT_RECEIPT or body == CLIENT_RECEIPT .. READ_SUFFIX then
		local translated = PEER_RECEIPT .. (body == CLIENT_RECEIPT and "" or READ_SUFFIX);
		local to_host = stanza.attr.to and jid.host(stanza.attr.to);
		if to_host == muc_domain then
			-- Readers answer a room message to the writer's occupant address;
			-- the room itself would refuse a groupchat message sent there.
			local writer = jid.resource(stanza.attr.to) and room_writer(stanza.attr.to);
			if writer and writer ~= origin.username .. "@" .. origin.host then
				module:send(st.message({ type = "chat", from = origin.full_jid, to = writer, id = stanza.attr.id })
					:tag("body"):text(translated):up());
			end
			return true;
		end
		-- The server and its system account never read receipts; kept, they
		-- would only pile up in offline storage.
		local to_node = stanza.attr.to and jid.node(stanza.attr.to);
		if not event.to_self and (not to_node or (to_node == system_account and to_host == domain)) then
			return true;
		end
		set_body(stanza, translated);
		return;
	end

	-- Only the server speaks its own receipts; a client's would forge the
	-- status of someone else's message.
	if body:sub(1, #"server_feedback") == "server_feedback" then return true; end

	if stanza.attr.type ~= "chat" then return; end
	local to_bare;
	if event.to_self then
		to_bare = origin.username .. "@" .. origin.host;
	else
		to_bare = jid.bare(stanza.attr.to);
	end
	local node, host = jid.split(to_bare);
	if host ~= domain or not node or not usermanager.user_exists(node, domain) then
		return; -- Prosody answers with an error; the writer's time-out marks it failed
	end
	local now = os.time();
	stamp(stanza, now);
	if stanza.attr.id then
		origin.send(st.message({ type = "chat", from = to_bare, to = origin.full_jid, id = stanza.attr.id })
			:tag("body"):text(SERVER_RECEIPT):up()
			:tag("delay", { xmlns = DELAY_NS, from = domain, stamp = china_stamp(now) }):up());
	end
	archive({
		from = origin.username .. "@" .. origin.host, to = to_bare, type = "chat",
		id = stanza.attr.id, body = body, stamp = now,
	});
end

module:hook("pre-message/bare", on_outgoing_message, 10);
module:hook("pre-message/full", on_outgoing_message, 10);

--------------------------------------------------------------------------------
-- VirtualHost: room messages for a member who is not in the room. They come
-- as the room's copies for absent members, as the room's message to an
-- occupant whose session has gone (after a server restart the room still
-- lists it), and from the unacknowledged queue of a session that ended. Each
-- goes to the user's terminals online that are not in the room (those in it
-- had their own copy); with none online, to offline storage, which hands it
-- to the next session with its server stamp first, as a live one.
--------------------------------------------------------------------------------
local function is_room_message(stanza)
	if stanza.name ~= "message" or stanza.attr.type ~= "groupchat" then return false; end
	local body = stanza:get_child_text("body");
	return body ~= nil and not is_receipt_body(body) and jid.host(stanza.attr.from) == muc_domain;
end

local function deliver_room_message(stanza, username, origin, ended_session)
	local user = prosody.bare_sessions[username .. "@" .. domain];
	local muc = muc_module();
	local room = muc and muc.get_room_from_jid(jid.bare(stanza.attr.from));
	local online = false;
	for _, session in pairs(user and user.sessions or {}) do
		if session ~= ended_session and session.presence then
			-- A terminal in the room had its own copy; one that is closing
			-- takes nothing (its send fails), so it does not count.
			if room and room:get_occupant_jid(session.full_jid) then
				online = true;
			elseif session.send(stanza) then
				online = true;
			end
		end
	end
	if online then return true; end
	return module:fire_event("message/offline/handle", { origin = origin, username = username, stanza = stanza });
end

module:hook("message/bare/groupchat", function(event)
	local stanza = event.stanza;
	if not is_room_message(stanza) then return; end
	local username = jid.node(stanza.attr.to);
	if not username then return; end
	return deliver_room_message(stanza, username, event.origin);
end);

-- Runs before stream management's own handler, which keeps chat messages
-- only and bounces the rest.
module:hook("delivery/failure", function(event)
	local session, stanza = event.session, event.stanza;
	if not session.username or not is_room_message(stanza) then return; end
	return deliver_room_message(stanza, session.username, session, session);
end, 1);

--------------------------------------------------------------------------------
-- VirtualHost: a backlog reaches its client at the pace the client keeps it.
-- Stream management holds at most smacks_max_queue_size stanzas a session
-- has not acknowledged and drops the oldest beyond that; what is left in the
-- queue when the session ends goes back to offline storage. So a session is
-- never given more than its queue holds:
-- - offline storage is handed over oldest first, a window at a time: more
--   goes only as the client acknowledges what it had. The store is read a
--   chunk at a time (each read parses the whole store, so chunks are large),
--   and what went leaves it once the client has acknowledged all of it, or
--   when the session ends (what it had not acknowledged then goes back with
--   its queue). A server killed meanwhile leaves it all in the store, and
--   the next session gets it again (the app refuses the repeats).
-- - a message that would fill the queue past its bound while the client
--   falls behind goes to offline storage instead, and comes with the rest.
-- A client without stream management gets the store at once, as before.
--------------------------------------------------------------------------------
local timer = require "util.timer";
local datetime = require "util.datetime";
local add_filter = require "util.filters".add_filter;

local offline_store = module:open_store("offline", "archive");
local queue_size = module:get_option_number("smacks_max_queue_size", 500);
-- Room left in the queue for what is not a message (presence, IQ results).
local diverted_from = queue_size - queue_size // 10;
local window = math.max(1, math.min(module:get_option_number("kovara_offline_window", 1000), diverted_from // 4));
local chunk_size = math.max(window, module:get_option_number("kovara_offline_chunk", 10000));

-- username -> the session being handed its offline store, and where it is.
local handovers = {};

local function queue_of(session)
	return session.smacks and session.outgoing_stanza_queue or nil;
end

-- Whether stream management will put the session's unacknowledged messages
-- back in offline storage when it ends (it does so for a user's last session).
local function queue_goes_offline(session)
	local user = prosody.bare_sessions[session.username .. "@" .. session.host];
	local sessions = user and user.sessions;
	return sessions == nil or (next(sessions) == session.resource and next(sessions, session.resource) == nil);
end

-- The next chunk of the user's store: up to `chunk_size` messages after the
-- one `after` names (from the front without it), and how many it holds in all.
local function read_chunk(handover)
	local items, total = offline_store:find(handover.username, { after = handover.last_key, limit = chunk_size, total = true });
	if not items then
		module:log("error", "Offline store of %s unreadable: %s", handover.username, tostring(total));
		return false;
	end
	handover.stanzas, handover.whens, handover.next = {}, {}, 1;
	for key, stanza, when in items do
		handover.stanzas[#handover.stanzas + 1] = stanza;
		handover.whens[#handover.stanzas] = when;
		handover.last_key = key;
	end
	-- What the store holds from now: this, and what is added to it.
	handover.total, handover.added = total or 0, 0;
	return true;
end

-- The first `count` messages handed over leave the store. On failure they
-- stay, and come again: the app refuses a repeat.
local function drop_front(handover, count)
	if count <= 0 then return; end
	local total = handover.total + handover.added;
	local ok, err = offline_store:delete(handover.username, { truncate = math.max(total - count, 0) });
	if not ok then
		module:log("error", "Offline store of %s: %d handed over stay in it: %s", handover.username, count, tostring(err));
	end
end

local function acknowledged_count(handover, acked)
	local count = 0;
	while count < handover.sent and handover.seqs[count + 1] <= acked do count = count + 1; end
	return count;
end

local function end_handover(handover)
	handover.done = true;
	if handovers[handover.username] == handover then handovers[handover.username] = nil; end
end

local function pump(handover)
	local session = handover.session;
	if handover.done or session.destroyed then return; end
	local queue = queue_of(session);
	if not queue then return; end
	for _ = 1, 2 do
		if handover.next > #handover.stanzas then
			if handover.exhausted and handover.added == 0 then
				-- All of it acknowledged: it leaves the store.
				if handover.sent > 0 and queue:count_acked() < handover.seqs[handover.sent] then return; end
				drop_front(handover, handover.sent);
				end_handover(handover);
				return;
			end
			if not read_chunk(handover) then
				end_handover(handover);
				return;
			end
			handover.exhausted = #handover.stanzas < chunk_size;
			if #handover.stanzas == 0 then
				-- Nothing more: wait for the acknowledgement of what went.
				handover.next = 1;
			end
		end
		local room = window - queue:count_unacked();
		-- Waits for the client's acknowledgement rather than trickling.
		if room < math.max(1, window // 4) then return; end
		for _ = 1, math.min(room, #handover.stanzas - handover.next + 1) do
			local at = handover.next;
			local stanza = handover.stanzas[at];
			-- Offline storage's stamp, behind the server's own when it has one.
			if not stanza:get_child("delay", DELAY_NS) then
				stanza:tag("delay", { xmlns = DELAY_NS, from = domain, stamp = datetime.datetime(handover.whens[at]) }):up();
			end
			-- A closing session takes nothing: the rest stays in the store.
			if not session.send(stanza) then return; end
			handover.stanzas[at] = true;
			handover.next = at + 1;
			handover.sent = handover.sent + 1;
			handover.seqs[handover.sent] = queue:count_acked() + queue:count_unacked();
		end
	end
end

local function schedule(handover)
	if handover.scheduled or handover.done then return; end
	handover.scheduled = true;
	timer.add_task(1e-6, function()
		handover.scheduled = false;
		pump(handover);
	end);
end

local function start_handover(session)
	local handover = {
		username = session.username, session = session,
		-- The chunk read from the store, the next of it to go, and the queue
		-- position of each message handed over (they are the store's front).
		stanzas = {}, whens = {}, next = 1, sent = 0, seqs = {}, total = 0, added = 0,
	};
	handovers[session.username] = handover;
	return handover;
end

module:hook("message/offline/broadcast", function(event)
	local session = event.origin;
	local current = handovers[session.username];
	-- One terminal at a time is handed the store, as Prosody's own does.
	if current and not current.done then return true; end
	if not queue_of(session) then return; end
	pump(start_handover(session));
	return true;
end, 5);

-- The client's acknowledgement makes room: stream management takes it in
-- first, then the handover goes on.
local function on_ack(session)
	local handover = session.username and handovers[session.username];
	if handover and handover.session == session then schedule(handover); end
end
module:hook_tag("urn:xmpp:sm:3", "a", function(session) on_ack(session); end, 10);
module:hook_tag("urn:xmpp:sm:2", "a", function(session) on_ack(session); end, 10);

-- Offline storage of a message, as Prosody's own module keeps it; a
-- handover under way counts what is added behind it.
module:hook("message/offline/handle", function(event)
	local origin, stanza = event.origin, event.stanza;
	local username = stanza.attr.to and jid.node(stanza.attr.to) or origin.username;
	local ok = offline_store:append(username, nil, stanza, os.time(), "");
	local handover = ok and handovers[username];
	if handover then handover.added = handover.added + 1; end
	return ok;
end, 0);

-- Messages that would fill the queue past its bound wait in offline storage.
local function divert_overflow(stanza, session)
	if stanza.name ~= "message" or stanza.attr.xmlns or session.resending_unacked then return stanza; end
	local queue = queue_of(session);
	if not queue or queue:count_unacked() < diverted_from then return stanza; end
	local kind = stanza.attr.type or "normal";
	if kind ~= "chat" and kind ~= "normal" and not is_room_message(stanza) then return stanza; end
	if not module:fire_event("message/offline/handle", { origin = session, username = session.username, stanza = stanza }) then
		module:log("error", "Offline store of %s refused a message its full queue could not take", session.username);
		return stanza;
	end
	local handover = handovers[session.username];
	if not handover or handover.done then start_handover(session); end
	return nil;
end

module:hook("resource-bind", function(event)
	add_filter(event.session, "stanzas/out", divert_overflow, -900);
end);

-- Runs before stream management's own handling of the ended session's queue.
module:hook("pre-resource-unbind", function(event)
	local session = event.session;
	local handover = session.username and handovers[session.username];
	if not handover or handover.session ~= session then return; end
	end_handover(handover);
	local queue = queue_of(session);
	-- What was handed over and not acknowledged goes back to offline storage
	-- with the queue (so leaves the store now), unless another terminal is
	-- online: then stream management returns the queue to the writers, and
	-- the store keeps its copy.
	if queue and (session.resumption_token or queue_goes_offline(session)) then
		drop_front(handover, handover.sent);
	else
		drop_front(handover, acknowledged_count(handover, queue and queue:count_acked() or 0));
	end
end, 10);

-- A terminal signing in is announced to the user's terminals already online,
-- as an account-control message of the system account: a phone that lost its
-- place signs itself out.
module:hook("resource-bind", function(event)
	local session = event.session;
	local user = prosody.bare_sessions[session.username .. "@" .. session.host];
	if not user or not session.resource then return; end
	local body = "m1_extend_msg" .. MARK .. "|||type=1004|||subtype=1|||bizid=" .. session.resource
		.. "|||userid=" .. session.username .. "|||optime=" .. china_stamp();
	for _, other in pairs(user.sessions) do
		if other ~= session and other.full_jid then
			other.send(st.message({ type = "chat", from = system_account .. "@" .. domain, to = other.full_jid,
				id = uuid.generate() })
				:tag("body"):text(body):up()
				:tag("delay", { xmlns = DELAY_NS, from = domain, stamp = china_stamp() }):up());
		end
	end
end);

--------------------------------------------------------------------------------
-- Archive of carried messages: memory for queries, a JSON-lines file so it
-- survives a restart; both bounded.
--------------------------------------------------------------------------------
local archive_path = module:get_option_string("kovara_archive_file");
local archive_max = module:get_option_number("kovara_archive_max", 20000);
local records = {};
local lines_in_file = 0;
local archive_handle;

local function trim_records()
	local excess = #records - archive_max;
	if excess > archive_max // 4 then
		table.move(records, excess + 1, #records, 1);
		for i = #records, archive_max + 1, -1 do records[i] = nil; end
	end
end

local function rewrite_archive_file()
	if archive_handle then archive_handle:close(); archive_handle = nil; end
	local tmp = archive_path .. ".tmp";
	local out, err = io.open(tmp, "w");
	if not out then
		module:log("error", "Cannot rewrite archive %s: %s", tmp, err);
		return;
	end
	local first = math.max(1, #records - archive_max + 1);
	for i = first, #records do out:write(json.encode(records[i]), "\n"); end
	out:close();
	os.rename(tmp, archive_path);
	lines_in_file = #records - first + 1;
end

local function load_archive()
	if not archive_path then return; end
	local input = io.open(archive_path, "r");
	if not input then return; end
	for line in input:lines() do
		lines_in_file = lines_in_file + 1;
		local ok, record = pcall(json.decode, line);
		if ok and type(record) == "table" and type(record.stamp) == "number" then
			records[#records + 1] = record;
			trim_records();
		end
	end
	input:close();
end

local function append_record(record)
	records[#records + 1] = record;
	trim_records();
	if not archive_path then return; end
	if lines_in_file >= 2 * archive_max then
		rewrite_archive_file(); -- holds the new record already
		return;
	end
	if not archive_handle then
		local err;
		archive_handle, err = io.open(archive_path, "a");
		if not archive_handle then
			module:log("error", "Cannot open archive %s: %s", archive_path, err);
			return;
		end
	end
	archive_handle:write(json.encode(record), "\n");
	archive_handle:flush();
	lines_in_file = lines_in_file + 1;
end

load_archive();
module:hook("kovara-archive", function(record)
	append_record(record);
	return true;
end);

function module.unload()
	if archive_handle then archive_handle:close(); end
end

--------------------------------------------------------------------------------
-- Admin API on the loopback HTTP port.
--------------------------------------------------------------------------------
local admin_secret = module:get_option_string("kovara_admin_secret", "");
local MAX_BODY = 256 * 1024;
local SEND_TYPES = { chat = true, groupchat = true, normal = true, headline = true };

local function reply(event, code, object)
	event.response.status_code = code;
	event.response.headers.content_type = "application/json";
	return json.encode(object);
end

local function fail(event, code, desc)
	return reply(event, code, { status = "1", desc = desc });
end

-- Compares digests so the time taken says nothing about the secret.
local function authorised(event)
	local given = event.request.headers.x_kovara_secret;
	if admin_secret == "" or type(given) ~= "string" then return false; end
	return hashes.sha256(given, true) == hashes.sha256(admin_secret, true);
end

local function json_body(event)
	local body = event.request.body;
	if type(body) ~= "string" or body == "" then return nil, "empty body"; end
	if #body > MAX_BODY then return nil, "body too large"; end
	local ok, value = pcall(json.decode, body);
	if not ok or type(value) ~= "table" then return nil, "body is not a JSON object"; end
	return value;
end

local function guarded(handler)
	return function(event, path)
		if not authorised(event) then return fail(event, 403, "forbidden"); end
		local ok, result = pcall(handler, event, path);
		if not ok then
			module:log("error", "Admin API %s failed: %s", event.request.path, result);
			return fail(event, 500, "internal error");
		end
		return result;
	end
end

local function local_address(address)
	if type(address) ~= "string" or address == "" or #address > 1024 then return nil; end
	local prepped = jid.prep(address);
	if not prepped then return nil; end
	local host = jid.host(prepped);
	if host ~= domain and host ~= muc_domain then return nil; end
	return prepped;
end

-- The raw child elements a request adds after the body; an error text when
-- they do not parse.
local function add_xml_children(message, text)
	if not text or text == "" then return nil; end
	local wrapper, perr = xml.parse("<x xmlns='jabber:client'>" .. text .. "</x>");
	if not wrapper then return "xml does not parse: " .. tostring(perr); end
	for _, child in ipairs(wrapper.tags) do
		if child.attr.xmlns == "jabber:client" then child.attr.xmlns = nil; end
		message:add_child(child);
	end
	return nil;
end

local function handle_send(event)
	local req, err = json_body(event);
	if not req then return fail(event, 400, err); end
	local from, to = local_address(req.from), local_address(req.to);
	if not from then return fail(event, 400, "from must be an address of " .. domain); end
	if not to or not jid.node(to) then return fail(event, 400, "to must be a user or room address"); end
	local kind = req.type == nil and "chat" or req.type;
	if type(kind) ~= "string" or not SEND_TYPES[kind] then return fail(event, 400, "unknown type"); end
	if req.id ~= nil and (type(req.id) ~= "string" or #req.id > 256) then
		return fail(event, 400, "id must be a string");
	end
	if req.body ~= nil and type(req.body) ~= "string" then return fail(event, 400, "body must be a string"); end
	if req.xml ~= nil and type(req.xml) ~= "string" then return fail(event, 400, "xml must be a string"); end
	if req.body == nil and (req.xml == nil or req.xml == "") then
		return fail(event, 400, "body or xml is required");
	end

	local id = (req.id ~= nil and req.id ~= "") and req.id or uuid.generate();
	local message = st.message({ from = from, to = to, type = kind, id = id });
	if req.body then message:tag("body"):text(req.body):up(); end
	local perr = add_xml_children(message, req.xml);
	if perr then return fail(event, 400, perr); end

	local now = os.time();
	if (kind == "chat" or kind == "groupchat") and not message:get_child("delay", DELAY_NS) then
		stamp(message, now);
	end
	-- A one-to-one message written through this API comes from another
	-- terminal of the writer: like the operator's server, hand the writer's
	-- terminals online their copy (the app files it in the peer's
	-- conversation as its own). A terminal offline has no copy waiting: the
	-- offline store files a message under its addressee, the peer.
	local own_copy = kind == "chat" and jid.host(from) == domain and jid.node(from)
		and jid.bare(from) ~= jid.bare(to) and st.clone(message);
	module:send(message);
	if own_copy then
		local writer = prosody.bare_sessions[jid.bare(from)];
		for _, session in pairs(writer and writer.sessions or {}) do
			if session.presence and session.full_jid ~= from then session.send(st.clone(own_copy)); end
		end
	end
	if (kind == "chat" or kind == "groupchat") and req.body then
		archive({ from = jid.bare(from), to = jid.bare(to), type = kind, id = id, body = req.body, stamp = now });
	end
	return reply(event, 200, { status = "0", id = id });
end

local function handle_rooms(event)
	local list = array();
	local muc = muc_module();
	if muc then
		for room in muc.each_room() do
			local members = {};
			for member, affiliation in room:each_affiliation() do members[member] = affiliation; end
			local occupants = array();
			for nick, occupant in room:each_occupant() do
				occupants:push({ nick = nick, jid = occupant.bare_jid, role = occupant.role });
			end
			list:push({
				jid = room.jid, name = room:get_name() or "", persistent = room:get_persistent() and true or false,
				members = members, occupants = occupants,
			});
		end
	end
	return reply(event, 200, list);
end

local function handle_archive(event)
	local query = http_util.formdecode(event.request.url.query or "") or {};
	local user = type(query.user) == "string" and jid.prep(query.user);
	if not user or jid.resource(user) then return fail(event, 400, "user must be a bare address"); end
	local since = tonumber(query.since or "0");
	if not since then return fail(event, 400, "since must be unix seconds"); end
	local list = array();
	for _, record in ipairs(records) do
		if record.stamp >= since and (record.from == user or record.to == user) then list:push(record); end
	end
	return reply(event, 200, list);
end

-- The users with at least one session now: the operator's "online staff".
local function handle_online(event)
	local list = array();
	local host = prosody.hosts[domain];
	for username, user in pairs(host and host.sessions or {}) do
		if user.sessions and next(user.sessions) then list:push(username); end
	end
	return reply(event, 200, list);
end

-- The prepared bare address of a room of our conference service, or nil.
local function bare_room_address(value)
	local room_jid = type(value) == "string" and jid.prep(value);
	if not room_jid or jid.host(room_jid) ~= muc_domain or jid.resource(room_jid) or not jid.node(room_jid) then
		return nil;
	end
	return room_jid;
end

-- A room member's affiliation, as the operator's room servlet records it when
-- it adds members; makes the room (persistent) when nobody has joined it yet.
local AFFILIATIONS = { owner = true, admin = true, member = true, none = true };
local function handle_affiliation(event)
	local req, err = json_body(event);
	if not req then return fail(event, 400, err); end
	local room_jid = bare_room_address(req.room);
	if not room_jid then return fail(event, 400, "room must be a bare room address"); end
	local user = type(req.jid) == "string" and jid.prep(req.jid);
	if not user or jid.host(user) ~= domain or jid.resource(user) or not jid.node(user) then
		return fail(event, 400, "jid must be a bare user address");
	end
	if not AFFILIATIONS[req.affiliation] then return fail(event, 400, "unknown affiliation"); end
	local muc = muc_module();
	if not muc then return fail(event, 503, "no conference service"); end
	local room = muc.get_room_from_jid(room_jid);
	if not room then
		room = muc.create_room(room_jid);
		if not room then return fail(event, 500, "the room was not made"); end
		room:set_persistent(true);
		-- Only its members enter: a member removed while away cannot walk back
		-- in with the join every sign-in sends, and one removed while present
		-- is put out.
		room:set_members_only(true);
	end
	local ok, aerr = room:set_affiliation(true, user, req.affiliation ~= "none" and req.affiliation or nil);
	if not ok then return fail(event, 500, tostring(aerr)); end
	return reply(event, 200, { status = "0" });
end

-- A room's subject, as the operator's room servlet sets it from the subject
-- the room was made with: every occupant that joins hears it.
local MAX_SUBJECT_BYTES = 1024;
local function handle_subject(event)
	local req, err = json_body(event);
	if not req then return fail(event, 400, err); end
	local room_jid = bare_room_address(req.room);
	if not room_jid then return fail(event, 400, "room must be a bare room address"); end
	if type(req.subject) ~= "string" or #req.subject > MAX_SUBJECT_BYTES then
		return fail(event, 400, "subject must be a text of at most 1024 bytes");
	end
	local muc = muc_module();
	if not muc then return fail(event, 503, "no conference service"); end
	local room = muc.get_room_from_jid(room_jid);
	if not room then return fail(event, 404, "no such room"); end
	room:set_subject(room.jid, req.subject);
	room:save(true);
	return reply(event, 200, { status = "0" });
end

-- A message said in a room as one of its nicks, the way the operator's
-- server speaks in work-item rooms: the room broadcasts it like a message of
-- an occupant, so it gets the server stamp, lands in the room's history and
-- the archive, reaches the occupants live and every absent member through
-- their terminals online or offline storage. The nick needs no occupant.
local MAX_NICK_BYTES = 128;
local function handle_say(event)
	local req, err = json_body(event);
	if not req then return fail(event, 400, err); end
	local room_jid = bare_room_address(req.room);
	if not room_jid then return fail(event, 400, "room must be a bare room address"); end
	local occupant_jid = type(req.nick) == "string" and req.nick ~= "" and #req.nick <= MAX_NICK_BYTES
		and jid.prep(room_jid .. "/" .. req.nick);
	if not occupant_jid or jid.bare(occupant_jid) ~= room_jid or not jid.resource(occupant_jid) then
		return fail(event, 400, "nick must be a text of at most 128 bytes");
	end
	if type(req.body) ~= "string" or req.body == "" then return fail(event, 400, "body is required"); end
	if req.id ~= nil and (type(req.id) ~= "string" or #req.id > 256) then
		return fail(event, 400, "id must be a string");
	end
	if req.xml ~= nil and type(req.xml) ~= "string" then return fail(event, 400, "xml must be a string"); end
	local muc = muc_module();
	if not muc then return fail(event, 503, "no conference service"); end
	local room = muc.get_room_from_jid(room_jid);
	if not room then return fail(event, 404, "no such room"); end

	local id = (req.id ~= nil and req.id ~= "") and req.id or uuid.generate();
	local message = st.message({ from = occupant_jid, to = room_jid, type = "groupchat", id = id })
		:tag("body"):text(req.body):up();
	local perr = add_xml_children(message, req.xml);
	if perr then return fail(event, 400, perr); end
	room:broadcast_message(message);
	return reply(event, 200, { status = "0", id = id });
end

-- Ends a room as the operator's server does when its work item is over: the
-- room stays (its history and members), but no occupant may speak in it.
local function handle_end(event)
	local req, err = json_body(event);
	if not req then return fail(event, 400, err); end
	local room_jid = bare_room_address(req.room);
	if not room_jid then return fail(event, 400, "room must be a bare room address"); end
	local muc = muc_module();
	if not muc then return fail(event, 503, "no conference service"); end
	local room = muc.get_room_from_jid(room_jid);
	if not room then return fail(event, 404, "no such room"); end
	room._data.kovara_ended = true;
	room:save(true);
	return reply(event, 200, { status = "0" });
end

local function valid_username(name)
	if type(name) ~= "string" or name == "" or #name > 64 then return nil; end
	local prepped = nodeprep(name);
	return prepped == name and prepped or nil;
end

local function handle_create_user(event)
	local req, err = json_body(event);
	if not req then return fail(event, 400, err); end
	local username = valid_username(req.username);
	if not username then return fail(event, 400, "invalid username"); end
	if type(req.password) ~= "string" or req.password == "" or #req.password > 256 then
		return fail(event, 400, "invalid password");
	end
	local created = not usermanager.user_exists(username, domain);
	local ok, uerr;
	if created then
		ok, uerr = usermanager.create_user(username, req.password, domain);
	else
		ok, uerr = usermanager.set_password(username, req.password, domain);
	end
	if not ok then return fail(event, 500, tostring(uerr)); end
	return reply(event, 200, { status = "0", created = created });
end

-- A user's contacts, added to the roster the server keeps (each with a
-- mutual subscription and one group), in calls of at most MAX_CONTACTS: a
-- test fills a roster of thousands in a few calls and one write each.
local MAX_CONTACTS = 2000;
local function handle_roster(event)
	local req, err = json_body(event);
	if not req then return fail(event, 400, err); end
	local username = valid_username(req.username);
	if not username or not usermanager.user_exists(username, domain) then
		return fail(event, 400, "invalid username");
	end
	if type(req.contacts) ~= "table" or #req.contacts == 0 or #req.contacts > MAX_CONTACTS then
		return fail(event, 400, "contacts must be a list of 1 to " .. MAX_CONTACTS .. " addresses");
	end
	local group = type(req.group) == "string" and #req.group <= 256 and req.group or nil;
	local contacts = {};
	for i, address in ipairs(req.contacts) do
		local bare = type(address) == "string" and #address <= 1024 and jid.prep(address) or nil;
		if not bare or jid.resource(bare) then return fail(event, 400, "invalid contact " .. i); end
		contacts[#contacts + 1] = bare;
	end
	local roster = rostermanager.load_roster(username, domain);
	for _, bare in ipairs(contacts) do
		roster[bare] = { subscription = "both", name = jid.node(bare), groups = group and { [group] = true } or {} };
	end
	local ok, serr = rostermanager.save_roster(username, domain, roster);
	if not ok then return fail(event, 500, tostring(serr)); end
	return reply(event, 200, { status = "0" });
end

local function handle_delete_user(event, path)
	local username = valid_username(http_util.urldecode(path or ""));
	if not username then return fail(event, 400, "invalid username"); end
	if not usermanager.user_exists(username, domain) then return fail(event, 404, "no such user"); end
	local ok, uerr = usermanager.delete_user(username, domain);
	if not ok then return fail(event, 500, tostring(uerr)); end
	return reply(event, 200, { status = "0" });
end

module:depends("http");
module:provides("http", {
	name = "kovara";
	default_path = "/kovara";
	cors = { enabled = false };
	route = {
		["POST /send"] = guarded(handle_send);
		["GET /rooms"] = guarded(handle_rooms);
		["GET /archive"] = guarded(handle_archive);
		["GET /online"] = guarded(handle_online);
		["POST /affiliation"] = guarded(handle_affiliation);
		["POST /subject"] = guarded(handle_subject);
		["POST /say"] = guarded(handle_say);
		["POST /end"] = guarded(handle_end);
		["POST /users"] = guarded(handle_create_user);
		["POST /roster"] = guarded(handle_roster);
		["DELETE /users/*"] = guarded(handle_delete_user);
	};
});
