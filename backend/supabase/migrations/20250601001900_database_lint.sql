-- What the database linter found in the earlier migrations.

-- Every function runs with a fixed search path, these two helpers too (their bodies were bound when they
-- were created, but a path that cannot be changed under them leaves nothing to check).
alter function private.branch_or_main(text) set search_path = '';
alter function private.element_text(jsonb) set search_path = '';

-- A foreign key without an index makes every delete of the row it points to scan the referring table.
create index businesses_owner_user_idx on public.businesses (owner_user_id);
create index announcements_business_idx on public.announcements (business_id);
create index account_deletion_requests_business_idx on public.account_deletion_requests (business_id);
create index business_created_logins_business_idx on private.business_created_logins (business_id);

-- One read policy for profiles: his own, and every profile of a business whose users he manages.
drop policy business_user_profiles_own on public.business_user_profiles;
drop policy business_user_profiles_managers on public.business_user_profiles;
create policy business_user_profiles_readable on public.business_user_profiles
  for select to authenticated
  using (auth_user_id = (select auth.uid()) or business_id = (select private.profile_reader_business()));

-- The write rule of attachment objects reads profiles and records as its owner; it is for the storage
-- policies (which name it by its identity, so they follow it) and no procedure of the API.
alter function public.storage_object_writable(text, text) set schema private;
