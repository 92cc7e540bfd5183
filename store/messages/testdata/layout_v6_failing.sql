-- A current-layout file whose upgrade stopped at mark 6, with a trigger that
-- makes the conversion of HTML pages fail as a full disk would.
pragma user_version = 6;
create table Message_Info_Table(id integer primary key autoincrement,Mode text,RoomJID text,PhoneJID text,MessageID text,Message text,MessageStatus text,Date text,Style text,FromSide text,Num text,BigImageOrRecordURL text,SmallImageURL text,BigImaggOrRecordName text,SmallImageNameOrRecordTime text,TDbizid text,TDsubtype text, TDqno text,TDqcname text,TDstate text,TDsid text,TDsname text,TDstype text,TDoperator text,TDoptime text,TDmessageBG text,TDscene text,TDloction text,TDtest1 text,TDtest2 text);
insert into Message_Info_Table(Mode,RoomJID,PhoneJID,MessageID,Message,MessageStatus,Date,Style,FromSide,Num,BigImageOrRecordURL,SmallImageURL,BigImaggOrRecordName,SmallImageNameOrRecordTime) values
  ('chat','XMPP_MODE_IS_CHAT','p1','html','m1_extend_msg@@@kovara-vesko@@@v1.0|||type=14|||html=PHA+aGk8L3A+','kovara','2015-03-01 10:00:01','10','2','0','model_1','kovara','kovara','kovara');
create trigger disk_full before update on Message_Info_Table begin select raise(abort, 'disk full'); end;
