-- Reads follow the reader's rights, as the program's own cloud scoping does:
-- a login reads the record types his permissions name and, below the owner
-- and the holders of staffManage, only the records of his branches, the
-- veterinary records of his own staff member unless he sees all staff, and
-- the records of the customers and appointments he may see. The same rules
-- decide which attachment objects he may download; the record-write rules
-- decide which he may upload or remove. Profiles of other logins are read by
-- those who manage logins or staff; the legacy whole-state snapshot by the
-- owner alone.

-- The branches a login works in: those of his linked staff member's stored
-- record (an empty list meaning the main branch, as the program reads it);
-- none when that member is deleted or missing; the main branch when he has
-- no staff member at all.
create or replace function private.profile_branch_ids(p_profile public.business_user_profiles) returns text[]
language sql stable
set search_path = ''
as $$
  select case
    when coalesce(p_profile.linked_staff_id, '') ~ '^\s*$' then array['branch-main']
    else coalesce(
      (select case
                when jsonb_typeof(r.payload -> 'branchIds') = 'array' and jsonb_array_length(r.payload -> 'branchIds') > 0
                  then array(select case jsonb_typeof(e.value)
                                      when 'string' then e.value #>> '{}'
                                      when 'null' then 'null'
                                      else e.value::text end
                             from jsonb_array_elements(r.payload -> 'branchIds') e)
                else array['branch-main'] end
       from public.salon_records r
       where r.business_id = p_profile.business_id and r.entity_type = 'staff'
         and r.record_id = p_profile.linked_staff_id and r.deleted_at is null),
      '{}'::text[])
  end
$$;

-- The permissions of which any one lets a login read records of the type;
-- null for types only the owner reads.
create function private.record_read_permissions(p_entity_type text) returns text[]
language sql immutable
set search_path = ''
as $$
  select case
    when p_entity_type = 'customers' then array['customersView', 'customersManage']
    when p_entity_type = 'services' then array['servicesView', 'servicesManage', 'appointmentsView', 'appointmentsManage']
    when p_entity_type = 'staff' then array['staffView', 'staffManage', 'staffFinanceView', 'staffFinanceManage',
                                            'appointmentsView', 'appointmentsManage']
    when p_entity_type = 'branches' then array['appointmentsView', 'appointmentsManage', 'staffView', 'staffManage',
                                               'stockView', 'stockManage', 'ticketsView', 'ticketsManage',
                                               'cashView', 'cashManage']
    when p_entity_type in ('appointments', 'veterinaryExaminations', 'veterinaryVaccinations',
                           'veterinaryLabResults', 'veterinaryImagingRecords', 'veterinaryPrescriptions',
                           'veterinaryHospitalizations', 'veterinarySurgeryRecords', 'veterinaryVitalRecords')
      then array['appointmentsView', 'appointmentsManage']
    when p_entity_type in ('cashEntries', 'cashCategories') then array['cashView', 'cashManage']
    when p_entity_type in ('membershipPlans', 'loyaltyTransactions', 'reminderLogs')
      then array['engagementView', 'engagementManage']
    when p_entity_type in ('stockItems', 'branchStockBalances', 'stockMovements', 'stockTransfers')
      then array['stockView', 'stockManage']
    when p_entity_type = 'salesTickets' then array['ticketsView', 'ticketsManage']
    when p_entity_type = 'staffLedgerEntries' then array['staffFinanceView', 'staffFinanceManage']
    when p_entity_type in ('suppliers', 'supplierLedgerEntries') then array['suppliersView', 'suppliersManage']
    when p_entity_type = 'settings' then array['settingsView']
  end
$$;

-- What one login reads: every record (the owner), every record of some types,
-- and record by record those of the others, by the fields below.
create type private.read_scope as (
  business_id text,
  everything boolean,
  whole text[],
  scoped text[],
  branches text[],
  linked_staff text,   -- null when the login has no staff member
  all_staff boolean,   -- appointmentsAllStaff
  staff_role boolean   -- the "Personel" role
);

create function private.read_scope_of(p_profile public.business_user_profiles) returns private.read_scope
language plpgsql stable
set search_path = ''
as $$
declare
  v_scope private.read_scope;
  v_type text;
  v_unscoped boolean := 'staffManage' = any (p_profile.permissions);
begin
  if p_profile.auth_user_id is null then
    return null;
  end if;
  v_scope.business_id := p_profile.business_id;
  v_scope.everything := p_profile.role = 'İşletme sahibi';
  v_scope.whole := '{}';
  v_scope.scoped := '{}';
  v_scope.branches := private.profile_branch_ids(p_profile);
  v_scope.linked_staff := case when coalesce(p_profile.linked_staff_id, '') ~ '^\s*$' then null
                               else p_profile.linked_staff_id end;
  v_scope.all_staff := 'appointmentsAllStaff' = any (p_profile.permissions);
  v_scope.staff_role := p_profile.role = 'Personel';
  if v_scope.everything then
    return v_scope;
  end if;
  foreach v_type in array array[
    'customers', 'services', 'staff', 'branches', 'appointments', 'veterinaryExaminations',
    'veterinaryVaccinations', 'veterinaryLabResults', 'veterinaryImagingRecords', 'veterinaryPrescriptions',
    'veterinaryHospitalizations', 'veterinarySurgeryRecords', 'veterinaryVitalRecords', 'cashEntries',
    'cashCategories', 'membershipPlans', 'loyaltyTransactions', 'reminderLogs', 'stockItems',
    'branchStockBalances', 'stockMovements', 'stockTransfers', 'salesTickets', 'staffLedgerEntries', 'suppliers',
    'supplierLedgerEntries', 'settings']
  loop
    if private.record_read_permissions(v_type) && p_profile.permissions then
      if v_unscoped or v_type in ('services', 'cashCategories', 'membershipPlans', 'stockItems', 'suppliers',
                                  'settings') then
        v_scope.whole := v_scope.whole || v_type;
      else
        v_scope.scoped := v_scope.scoped || v_type;
      end if;
    end if;
  end loop;
  return v_scope;
end
$$;

-- The caller's scope in the business where he is active; null when none.
-- Definer: the policies below ask it without recursing into the tables'
-- own policies.
create function private.caller_read_scope() returns private.read_scope
language sql stable security definer
set search_path = ''
as $$
  select private.read_scope_of(p) from public.business_user_profiles p
  where p.auth_user_id = auth.uid() and p.is_active
$$;

-- The record test for a type read record by record. Definer: the customer
-- and appointment it looks up are read past the readers' policy.
create function private.record_in_scope(p_scope private.read_scope, p_entity_type text, p_payload jsonb)
returns boolean
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_branches text[] := p_scope.branches;
  v_linked text := p_scope.linked_staff;
  v_elements jsonb;
  v_found jsonb;
begin
  if p_scope.business_id is null or p_payload is null or jsonb_typeof(p_payload) <> 'object' then
    return false;
  end if;
  if p_entity_type = 'branches' then
    return private.branch_in(private.json_text(p_payload -> 'id'), v_branches);
  end if;
  if p_entity_type = 'staff' then
    if v_linked is not null and private.json_text(p_payload -> 'id') = v_linked then
      return true;
    end if;
    v_elements := p_payload -> 'branchIds';
    if jsonb_typeof(v_elements) = 'array' and jsonb_array_length(v_elements) > 0 then
      return exists (select 1 from jsonb_array_elements(v_elements) e
                     where private.branch_in(case jsonb_typeof(e.value) when 'string' then e.value #>> '{}'
                                                                        when 'null' then 'null'
                                                                        else e.value::text end, v_branches));
    end if;
    return private.branch_in('branch-main', v_branches);
  end if;
  if p_entity_type in ('customers', 'cashEntries', 'salesTickets', 'supplierLedgerEntries', 'stockMovements',
                       'branchStockBalances') then
    return private.branch_in(private.json_text(p_payload -> 'branchId'), v_branches);
  end if;
  if p_entity_type in ('appointments', 'veterinaryExaminations', 'veterinaryVaccinations',
                       'veterinaryLabResults', 'veterinaryImagingRecords', 'veterinaryPrescriptions',
                       'veterinaryHospitalizations', 'veterinarySurgeryRecords', 'veterinaryVitalRecords') then
    return private.branch_in(private.json_text(p_payload -> 'branchId'), v_branches)
      and (p_scope.all_staff or coalesce(v_linked = private.json_text(p_payload -> 'staffId'), false));
  end if;
  if p_entity_type = 'staffLedgerEntries' then
    return private.branch_in(private.json_text(p_payload -> 'branchId'), v_branches)
      and (not p_scope.staff_role or coalesce(v_linked = private.json_text(p_payload -> 'staffId'), false));
  end if;
  if p_entity_type = 'stockTransfers' then
    return private.branch_in(private.json_text(p_payload -> 'fromBranchId'), v_branches)
      or private.branch_in(private.json_text(p_payload -> 'toBranchId'), v_branches);
  end if;
  if p_entity_type in ('loyaltyTransactions', 'reminderLogs') then
    -- Through the appointment (reminders) or the customer it belongs to.
    if p_entity_type = 'reminderLogs' then
      select r.payload into v_found from public.salon_records r
      where r.business_id = p_scope.business_id and r.entity_type = 'appointments'
        and r.record_id = coalesce(private.json_text(p_payload -> 'appointmentId'), '') and r.deleted_at is null;
      if v_found is not null and private.branch_in(private.json_text(v_found -> 'branchId'), v_branches)
         and (p_scope.all_staff or coalesce(v_linked = private.json_text(v_found -> 'staffId'), false)) then
        return true;
      end if;
      v_found := null;
    end if;
    select r.payload into v_found from public.salon_records r
    where r.business_id = p_scope.business_id and r.entity_type = 'customers'
      and r.record_id = coalesce(private.json_text(p_payload -> 'customerId'), '') and r.deleted_at is null;
    return v_found is not null and private.branch_in(private.json_text(v_found -> 'branchId'), v_branches);
  end if;
  return false;
end
$$;

-- The whole read test of one record for a scope, as the policy below applies it.
create function private.scope_admits(p_scope private.read_scope, p_entity_type text, p_payload jsonb)
returns boolean
language sql stable
set search_path = ''
as $$
  select coalesce(p_scope.everything, false)
    or coalesce(p_entity_type = any (p_scope.whole), false)
    or (coalesce(p_entity_type = any (p_scope.scoped), false)
        and private.record_in_scope(p_scope, p_entity_type, p_payload))
$$;

revoke all on function private.record_read_permissions(text), private.read_scope_of(public.business_user_profiles),
  private.caller_read_scope(), private.record_in_scope(private.read_scope, text, jsonb),
  private.scope_admits(private.read_scope, text, jsonb) from public;
grant execute on function private.caller_read_scope(), private.record_in_scope(private.read_scope, text, jsonb)
  to authenticated, service_role;
grant execute on function private.record_read_permissions(text), private.read_scope_of(public.business_user_profiles),
  private.scope_admits(private.read_scope, text, jsonb) to service_role;

-- Records: the caller's business, with the fast answers first so that a
-- record is tested one by one only for types read record by record.
drop policy salon_records_members on public.salon_records;
create policy salon_records_readers on public.salon_records
  for select to authenticated
  using (
    business_id = (select s.business_id from private.caller_read_scope() s)
    and ((select s.everything from private.caller_read_scope() s)
         or entity_type = any ((select s.whole from private.caller_read_scope() s)::text[])
         or (entity_type = any ((select s.scoped from private.caller_read_scope() s)::text[])
             and private.record_in_scope((select private.caller_read_scope()), entity_type, payload))));

-- The legacy snapshot is a whole state: the owner's alone.
drop policy salon_snapshots_members on public.salon_snapshots;
create policy salon_snapshots_owner on public.salon_snapshots
  for select to authenticated
  using (business_id = (select s.business_id from private.caller_read_scope() s where s.everything));

-- Profiles: everyone his own (the earlier policy); the whole business's for
-- the owner and those who manage logins or staff, whose pages show them.
create function private.profile_reader_business() returns text
language sql stable security definer
set search_path = ''
as $$
  select p.business_id from public.business_user_profiles p
  where p.auth_user_id = auth.uid() and p.is_active
    and (p.role = 'İşletme sahibi' or p.permissions && array['usersManage', 'staffManage'])
$$;
revoke all on function private.profile_reader_business() from public;
grant execute on function private.profile_reader_business() to authenticated, service_role;

drop policy business_user_profiles_members on public.business_user_profiles;
create policy business_user_profiles_managers on public.business_user_profiles
  for select to authenticated
  using (business_id = (select private.profile_reader_business()));

-- The change mark counts what the caller reads: the business's counter for
-- the owner, else the number of the last write among the rows he may read.
-- Numbers are handed out in commit order, so a device that read every row it
-- may read up to that number still misses none written after it.
create or replace function public.salon_record_change_mark(p_business_id text) returns bigint
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_scope private.read_scope := private.caller_read_scope();
begin
  if v_scope.business_id is null or v_scope.business_id is distinct from p_business_id then
    raise exception 'Bu işletmenin kayıtlarına erişim yetkiniz yok.' using errcode = '42501';
  end if;
  if v_scope.everything then
    return coalesce((select m.mark from private.record_change_marks m where m.business_id = p_business_id), 0);
  end if;
  return coalesce((select r.change_seq from public.salon_records r
                   where r.business_id = p_business_id and private.scope_admits(v_scope, r.entity_type, r.payload)
                   order by r.change_seq desc limit 1), 0);
end
$$;

-- The context names the branches the server holds the login to, so that the
-- program scopes its reads and its pages by the same list.
create or replace function public.current_user_context_v2(p_product_code text default 'veterinary')
returns jsonb
language sql stable security definer
set search_path = ''
as $$
  select jsonb_build_object(
    'business', jsonb_build_object('id', b.id, 'code', b.code, 'name', b.name),
    'auth_user_id', p.auth_user_id,
    'app_user_id', p.app_user_id,
    'display_name', p.display_name,
    'email', p.email,
    'role', p.role,
    'permissions', to_jsonb(p.permissions),
    'linked_staff_id', p.linked_staff_id,
    'branch_ids', to_jsonb(private.profile_branch_ids(p)),
    'is_active', p.is_active,
    'must_change_password', p.must_change_password
  )
  from public.business_user_profiles p
  join public.businesses b on b.id = p.business_id
  where p.auth_user_id = auth.uid()
    and b.product_code = coalesce(nullif(btrim(p_product_code), ''), 'veterinary')
$$;

-- Attachment objects -------------------------------------------------------
-- An object belongs to the laboratory result or imaging record named by the
-- third segment of its key ("<business>/<branch>/<record>/<file>") that lists
-- the key among its attachments. The owner reaches every object of his
-- business; others read an object when they may read its record and upload,
-- replace or remove it when they may change its record.

create function private.storage_object_record(p_bucket text, p_key text) returns public.salon_records
language sql stable
set search_path = ''
as $$
  select r.* from public.salon_records r
  where r.business_id = split_part(p_key, '/', 1)
    and r.entity_type = case p_bucket when 'veterinary-lab-files' then 'veterinaryLabResults'
                                      when 'veterinary-imaging-files' then 'veterinaryImagingRecords' end
    and r.record_id = split_part(p_key, '/', 3)
    and exists (
      select 1 from jsonb_array_elements(case when jsonb_typeof(r.payload -> 'attachments') = 'array'
                                              then r.payload -> 'attachments' else '[]'::jsonb end) a
      where jsonb_typeof(a.value) = 'object'
        and btrim(coalesce(private.json_text(a.value -> 'storageObjectKey'), '')) = p_key)
$$;
revoke all on function private.storage_object_record(text, text) from public;

create function public.storage_object_readable(bucket text, key text) returns boolean
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_scope private.read_scope;
  v_record public.salon_records;
begin
  if not coalesce(public.storage_object_allowed(bucket, key), false) then
    return false;
  end if;
  v_scope := private.caller_read_scope();
  if v_scope.business_id is distinct from split_part(key, '/', 1) then
    return false;
  end if;
  if v_scope.everything then
    return true;
  end if;
  v_record := private.storage_object_record(bucket, key);
  return v_record.record_id is not null
    and coalesce(private.scope_admits(v_scope, v_record.entity_type, v_record.payload), false);
end
$$;

create function public.storage_object_writable(bucket text, key text) returns boolean
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_profile public.business_user_profiles;
  v_record public.salon_records;
begin
  if not coalesce(public.storage_object_allowed(bucket, key), false) then
    return false;
  end if;
  v_profile := private.member_profile(auth.uid(), split_part(key, '/', 1));
  if v_profile.auth_user_id is null then
    return false;
  end if;
  if v_profile.role = 'İşletme sahibi' then
    return true;
  end if;
  v_record := private.storage_object_record(bucket, key);
  return v_record.record_id is not null
    and coalesce(private.record_write_allowed(v_profile, v_record.entity_type, v_record.payload), false);
end
$$;
revoke all on function public.storage_object_readable(text, text), public.storage_object_writable(text, text)
  from public, anon;
grant execute on function public.storage_object_readable(text, text), public.storage_object_writable(text, text)
  to authenticated, service_role;

do $$
begin
  if to_regclass('storage.objects') is null then
    return;
  end if;
  execute $p$alter policy vorla_attachments_select on storage.objects
    using (public.storage_object_readable(bucket_id, name))$p$;
  execute $p$alter policy vorla_attachments_insert on storage.objects
    with check (public.storage_object_writable(bucket_id, name))$p$;
  execute $p$alter policy vorla_attachments_update on storage.objects
    using (public.storage_object_writable(bucket_id, name))
    with check (public.storage_object_writable(bucket_id, name))$p$;
  execute $p$alter policy vorla_attachments_delete on storage.objects
    using (public.storage_object_writable(bucket_id, name))$p$;
end
$$;
