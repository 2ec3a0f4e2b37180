-- Reads follow the reader's rights, as the program's own cloud scoping does:
-- a login reads the record types his permissions name and, below the owner
-- and the holders of staffManage, only the records of his branches, the
-- veterinary records of his own staff member unless he sees all staff, and
-- the records of the customers and appointments he may see. The same rules
-- decide which attachment objects he may download; the record-write rules
-- decide which he may upload or remove. Profiles of other logins are read by
-- those who manage logins or staff; the legacy whole-state snapshot by the
-- owner alone.

-- A branch field as the program reads it: blank means the main branch.
-- Standard SQL bodies: bound when created, and folded into the policies
-- below by the planner rather than called row by row.
create function private.branch_or_main(p_branch_id text) returns text
language sql immutable
return coalesce(nullif(btrim(coalesce(p_branch_id, ''), E' \t\n\r'), ''), 'branch-main');

-- The text of a JSON list element as the program reads it.
create function private.element_text(p_value jsonb) returns text
language sql immutable
return case jsonb_typeof(p_value) when 'string' then p_value #>> '{}' when 'null' then 'null' else p_value::text end;

revoke all on function private.branch_or_main(text), private.element_text(jsonb) from public;
grant execute on function private.branch_or_main(text), private.element_text(jsonb) to authenticated, service_role;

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
                  then array(select private.element_text(e.value) from jsonb_array_elements(r.payload -> 'branchIds') e)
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
-- the records of his branches ("branchId") of others, of those some only of
-- his own staff member ("staffId"), and the rest tested one by one.
create type private.read_scope as (
  business_id text,
  everything boolean,
  whole text[],
  by_branch text[],
  by_branch_own text[],
  one_by_one text[],
  branches text[],
  linked_staff text,   -- null when the login has no staff member
  all_staff boolean    -- appointmentsAllStaff
);

create function private.read_scope_of(p_profile public.business_user_profiles) returns private.read_scope
language plpgsql stable
set search_path = ''
as $$
declare
  v_scope private.read_scope;
  v_type text;
  v_unscoped boolean := 'staffManage' = any (p_profile.permissions);
  v_all_staff boolean := 'appointmentsAllStaff' = any (p_profile.permissions);
  v_staff_role boolean := p_profile.role = 'Personel';
begin
  if p_profile.auth_user_id is null then
    return null;
  end if;
  v_scope.business_id := p_profile.business_id;
  v_scope.everything := p_profile.role = 'İşletme sahibi';
  v_scope.whole := '{}';
  v_scope.by_branch := '{}';
  v_scope.by_branch_own := '{}';
  v_scope.one_by_one := '{}';
  v_scope.branches := private.profile_branch_ids(p_profile);
  v_scope.linked_staff := case when coalesce(p_profile.linked_staff_id, '') ~ '^\s*$' then null
                               else p_profile.linked_staff_id end;
  v_scope.all_staff := v_all_staff;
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
    continue when not (private.record_read_permissions(v_type) && p_profile.permissions);
    if v_unscoped or v_type in ('services', 'cashCategories', 'membershipPlans', 'stockItems', 'suppliers',
                                'settings') then
      v_scope.whole := v_scope.whole || v_type;
    elsif v_type in ('customers', 'cashEntries', 'salesTickets', 'supplierLedgerEntries', 'stockMovements',
                     'branchStockBalances')
          -- veterinary records of every staff member for those who see all staff's book
          or (v_type not in ('branches', 'staff', 'stockTransfers', 'loyaltyTransactions', 'reminderLogs',
                             'staffLedgerEntries') and v_all_staff)
          -- every ledger line of the branch for roles other than plain staff
          or (v_type = 'staffLedgerEntries' and not v_staff_role) then
      v_scope.by_branch := v_scope.by_branch || v_type;
    elsif v_type in ('branches', 'staff', 'stockTransfers', 'loyaltyTransactions', 'reminderLogs') then
      v_scope.one_by_one := v_scope.one_by_one || v_type;
    else
      v_scope.by_branch_own := v_scope.by_branch_own || v_type;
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

-- The customers and appointments the caller may see, for the records read
-- through them. Definer: read past the readers' policy, once per query.
create function private.caller_customer_ids() returns setof text
language sql stable security definer
set search_path = ''
as $$
  select r.record_id from public.salon_records r, private.caller_read_scope() s
  where r.business_id = s.business_id and r.entity_type = 'customers' and r.deleted_at is null
    and private.branch_or_main(r.payload ->> 'branchId') = any (s.branches)
$$;

create function private.caller_appointment_ids() returns setof text
language sql stable security definer
set search_path = ''
as $$
  select r.record_id from public.salon_records r, private.caller_read_scope() s
  where r.business_id = s.business_id and r.entity_type = 'appointments' and r.deleted_at is null
    and private.branch_or_main(r.payload ->> 'branchId') = any (s.branches)
    and (s.all_staff or coalesce(r.payload ->> 'staffId' = s.linked_staff, false))
$$;

revoke all on function private.record_read_permissions(text), private.read_scope_of(public.business_user_profiles),
  private.caller_read_scope(), private.caller_customer_ids(), private.caller_appointment_ids() from public;
grant execute on function private.caller_read_scope(), private.caller_customer_ids(), private.caller_appointment_ids()
  to authenticated, service_role;
grant execute on function private.record_read_permissions(text), private.read_scope_of(public.business_user_profiles)
  to service_role;

-- Records: the caller's business, then per kind of type the fields of the
-- row itself; the linked customers and appointments come from one read each
-- per query; the caller's scope is asked once per query as well.
drop policy salon_records_members on public.salon_records;
create policy salon_records_readers on public.salon_records
  for select to authenticated
  using (
    business_id = (select s.business_id from private.caller_read_scope() s)
    and (
      (select s.everything from private.caller_read_scope() s)
      or entity_type = any ((select s.whole from private.caller_read_scope() s)::text[])
      or (jsonb_typeof(payload) = 'object' and (
        -- a branch field, and for some types the login's own staff member
        (entity_type = any ((select s.by_branch || s.by_branch_own from private.caller_read_scope() s)::text[])
         and private.branch_or_main(payload ->> 'branchId')
             = any ((select s.branches from private.caller_read_scope() s)::text[])
         and (entity_type = any ((select s.by_branch from private.caller_read_scope() s)::text[])
              or coalesce(payload ->> 'staffId' = (select s.linked_staff from private.caller_read_scope() s), false)))
        or (entity_type = any ((select s.one_by_one from private.caller_read_scope() s)::text[]) and (
          (entity_type = 'branches'
           and private.branch_or_main(payload ->> 'id')
               = any ((select s.branches from private.caller_read_scope() s)::text[]))
          or (entity_type = 'stockTransfers'
              and (private.branch_or_main(payload ->> 'fromBranchId')
                     = any ((select s.branches from private.caller_read_scope() s)::text[])
                   or private.branch_or_main(payload ->> 'toBranchId')
                     = any ((select s.branches from private.caller_read_scope() s)::text[])))
          -- his own staff member, or one working in one of his branches
          or (entity_type = 'staff'
              and (coalesce(payload ->> 'id' = (select s.linked_staff from private.caller_read_scope() s), false)
                   or case when jsonb_typeof(payload -> 'branchIds') = 'array'
                                and jsonb_array_length(payload -> 'branchIds') > 0
                           then exists (
                             select 1 from jsonb_array_elements(payload -> 'branchIds') e
                             where private.branch_or_main(private.element_text(e.value))
                                   = any ((select s.branches from private.caller_read_scope() s)::text[]))
                           else 'branch-main' = any ((select s.branches from private.caller_read_scope() s)::text[])
                      end))
          or (entity_type = 'loyaltyTransactions'
              and coalesce(payload ->> 'customerId', '') in (select private.caller_customer_ids()))
          or (entity_type = 'reminderLogs'
              and (coalesce(payload ->> 'appointmentId', '') in (select private.caller_appointment_ids())
                   or coalesce(payload ->> 'customerId', '') in (select private.caller_customer_ids())))))))));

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

-- The change mark counts what the caller reads: the number of the last write
-- among the rows his policy shows him. Numbers are handed out in commit order,
-- so a device that read every row it may read up to that number misses none
-- written after it. Invoker: the readers' policy decides.
create or replace function public.salon_record_change_mark(p_business_id text) returns bigint
language plpgsql stable security invoker
set search_path = ''
as $$
begin
  if not private.is_active_member(p_business_id) then
    raise exception 'Bu işletmenin kayıtlarına erişim yetkiniz yok.' using errcode = '42501';
  end if;
  return coalesce((select max(r.change_seq) from public.salon_records r where r.business_id = p_business_id), 0);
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
      where jsonb_typeof(a.value) = 'object' and btrim(coalesce(a.value ->> 'storageObjectKey', '')) = p_key)
$$;
revoke all on function private.storage_object_record(text, text) from public;
grant execute on function private.storage_object_record(text, text) to authenticated, service_role;

-- Invoker: the record must be one the readers' policy shows the caller.
create function public.storage_object_readable(bucket text, key text) returns boolean
language sql stable security invoker
set search_path = ''
as $$
  select coalesce(public.storage_object_allowed(bucket, key), false)
    and (coalesce((select s.everything and s.business_id = split_part(key, '/', 1)
                   from private.caller_read_scope() s), false)
         or (private.storage_object_record(bucket, key)).record_id is not null)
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
-- As in 20250601000200: a server that lets postgres change these policies only while it holds the storage
-- owner's role (granted for an earlier push and revoked since) says what to do instead of only "must be owner".
exception when insufficient_privilege then
  raise exception 'The attachment policies on storage.objects could not be changed: %', sqlerrm
    using errcode = '42501',
          hint = 'Run supabase db push with the project''s own postgres connection (a hosted project grants it '
                 'policies on storage.objects). On a server without that grant, have a superuser run '
                 '"grant supabase_storage_admin to postgres" before the push and revoke it after.';
end
$$;
