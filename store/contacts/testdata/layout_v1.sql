-- Versions 1 to 3: enterprises gained real_name and additional, employees
-- office and home phones, and the information table appeared. Plain.
create table Enter_Info_Table(id integer primary key autoincrement,type text,enter_code text,enter_name text,real_name text default '',additional text default '');
create table Contact_Info_Table (id integer primary key autoincrement, type text,enter_code text,empid text,parentid text,name text,sex text,position text,enterid text,mobile text,email text,empseq text,label text,pic text,office_phone text default '',home_phone text default '');
create table Organization_Structure_Table (id integer primary key autoincrement, type text,enter_code text, deptid text, deptab text, deptname text, parentid text, deptseq text);
create table Recent_Contact_Table (id integer primary key autoincrement, enter_code text, empid text, name text,mobile text,email text, imageUrl text);
create table Attention_Table (id integer primary key autoincrement, enter_code text, empid text, name text,imageUrl text,phone text,email text,flag text, seq text);
create table Application_Person_Table (id integer primary key autoincrement, enter_code text,app_id text, app_type text, app_name text, app_version text, app_logo text, app_rel_time text,app_author text,app_remarks text,app_desc_url text,install_url text,load_url text,packagename text,transact_key text,isShake text,buyStatus text,deleteStatus text,addStatus text);
create table Desk_Info_Table (id integer primary key autoincrement, enter_code text,app_name text);
create table Vesko_User_Manage (id integer primary key autoincrement,user_name text,local_name text,phone text,sex text,label text,email text,flag text,status text,imageUrl text);
create table Db_Info_Table(id integer primary key autoincrement,db_version text,user_name text,bind_mobile text,user_pawd text,user_label text);

insert into Db_Info_Table(db_version,user_name,bind_mobile,user_pawd,user_label) values('1','13800000000','13800000000','','');
insert into Enter_Info_Table(type,enter_code,enter_name,real_name,additional) values('0','E1','我的客户','','5');
insert into Enter_Info_Table(type,enter_code,enter_name,real_name,additional) values('0','E2','总公司','','0');
insert into Contact_Info_Table(type,enter_code,empid,parentid,name,sex,mobile,pic) values('2','E2','1','D1','张三','1','13811110001','Default_Avatar.png');
insert into Contact_Info_Table(type,enter_code,empid,parentid,name,sex,mobile,pic) values('2','E2','2','D1','李四','0','13811110002','li.png');
insert into Organization_Structure_Table(type,enter_code,deptid,deptname,parentid,deptseq) values('1','E2','D1','研发部','P','1');
insert into Recent_Contact_Table(enter_code,empid,name,mobile,email,imageUrl) values('E2','1','张三','13811110001','','');
insert into Attention_Table(enter_code,empid,name,imageUrl,phone,email,flag,seq) values('E2','2','李四','','13811110002','','1','');
insert into Application_Person_Table(enter_code,app_id,app_name) values('E2','app1','审批');
insert into Vesko_User_Manage(user_name,local_name,phone,flag,status) values('','王五','13811110002','0','1');
