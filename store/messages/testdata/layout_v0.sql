-- A message database as the earliest layout left it: no business columns,
-- no settings, room-id, business, loaded-mark, notice or mention tables.
-- Styles "10" hold kinds that layout could not display. The user is
-- 13800000001.
create table Message_List_Table(id integer primary key autoincrement,Mode text,JID text,Title text,Subtitle text,Date text,Look text,Style text,Num text);
create table Message_Info_Table(id integer primary key autoincrement,Mode text,RoomJID text,PhoneJID text,MessageID text,Message text,MessageStatus text,Date text,Style text,FromSide text,Num text,BigImageOrRecordURL text,SmallImageURL text,BigImaggOrRecordName text,SmallImageNameOrRecordTime text);
create table Room_Att_Info_Table(id integer primary key autoincrement,RoomJID text,Attribute text,AttributeValues text,Role text);
create table Message_Collect_Info_Table(id integer primary key autoincrement,Mode text,RoomJID text,PhoneJID text,MessageID text,Message text,MessageStatus text,Date text,Style text,FromSide text,Num text,BigImageOrRecordURL text,SmallImageURL text,BigImaggOrRecordName text,SmallImageNameOrRecordTime text,Spare_1 text,Spare_2 text,Spare_3 text);

insert into Room_Att_Info_Table(RoomJID,Attribute,AttributeValues,Role) values
  ('room_a','subject','Team A','title'),
  ('room_a','member','13800000001','owner'),
  ('room_a','member','13900000002','member');

insert into Message_List_Table(Mode,JID,Title,Subtitle,Date,Look,Style,Num) values
  ('chat','p1','kovara','file','2015-03-01 10:00:05','0','10','0'),
  ('chat','p_empty','kovara','gone','2015-03-01 09:00:00','0','10','0'),
  ('room','room_a','Team A','hello','2015-03-01 10:00:00','2','1','2');

insert into Message_Info_Table(Mode,RoomJID,PhoneJID,MessageID,Message,MessageStatus,Date,Style,FromSide,Num,BigImageOrRecordURL,SmallImageURL,BigImaggOrRecordName,SmallImageNameOrRecordTime) values
  ('room','room_a','13900000002','ra1','hello','kovara','2015-03-01 09:59:00','1','2','2','model_1','kovara','kovara','kovara'),
  ('room','room_a','13800000001','ra2','hi','3','2015-03-01 10:00:00','1','1','2','kovara','kovara','kovara','kovara'),
  ('chat','XMPP_MODE_IS_CHAT','p1','html','m1_extend_msg@@@kovara-vesko@@@v1.0|||type=14|||html=PHA+aGk8L3A+','kovara','2015-03-01 10:00:01','10','2','0','model_1','kovara','kovara','kovara'),
  ('chat','XMPP_MODE_IS_CHAT','p1','web','m1_extend_msg@@@kovara-vesko@@@v1.0|||type=16|||entercode=E7|||mobilehtml=PGI+bTwvYj4=|||webhtml=//4=','kovara','2015-03-01 10:00:02','10','2','0','model_1','kovara','kovara','kovara'),
  ('chat','XMPP_MODE_IS_CHAT','p1','card','m1_extend_msg@@@kovara-vesko@@@v1.0|||type=19|||pubaccount_id=PA|||pubaccount_name=Paper','kovara','2015-03-01 10:00:03','10','2','0','model_1','kovara','kovara','kovara'),
  ('chat','XMPP_MODE_IS_CHAT','p1','news','m1_extend_msg@@@kovara-vesko@@@v1.0|||type=20|||title=Big news','kovara','2015-03-01 10:00:04','10','2','0','model_1','kovara','kovara','kovara'),
  ('chat','XMPP_MODE_IS_CHAT','p1','file','m1_extend_msg@@@kovara-vesko@@@v1.0|||type=8|||url=http://x/abcdefghij','kovara','2015-03-01 10:00:05','10','2','0','model_1','kovara','kovara','kovara'),
  ('chat','XMPP_MODE_IS_CHAT','p1','nofile','m1_extend_msg@@@kovara-vesko@@@v1.0|||type=8|||url=kovara','kovara','2015-03-01 08:00:00','10','2','0','model_1','kovara','kovara','kovara'),
  ('chat','XMPP_MODE_IS_CHAT','901','notice','m1_extend_msg@@@kovara-vesko@@@v1.0|||type=5|||subtype=1|||joiner=13900000002|||joinReason=hello|||groupId=G1','kovara','2015-03-01 07:00:00','10','2','0','kovara','kovara','kovara','kovara'),
  ('chat','XMPP_MODE_IS_CHAT','901','junk','old text','kovara','2015-03-01 06:00:00','1','2','0','kovara','kovara','kovara','kovara');
