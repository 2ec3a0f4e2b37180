-- Run by supabase_admin in a new database after backend/local/sql/000_platform.sql: gives auth and storage
-- to their services' roles and leaves postgres the rights it has on a hosted project.

alter schema auth owner to supabase_auth_admin;
alter table auth.users owner to supabase_auth_admin;
alter table auth.sessions owner to supabase_auth_admin;
alter table auth.refresh_tokens owner to supabase_auth_admin;
alter function auth.jwt() owner to supabase_auth_admin;
alter function auth.uid() owner to supabase_auth_admin;
alter function auth.role() owner to supabase_auth_admin;
alter function auth.email() owner to supabase_auth_admin;
grant usage on schema auth to postgres;
grant all on all tables in schema auth to postgres;
grant all on all sequences in schema auth to postgres;

alter schema storage owner to supabase_storage_admin;
alter table storage.buckets owner to supabase_storage_admin;
alter table storage.objects owner to supabase_storage_admin;
alter function storage.foldername(text) owner to supabase_storage_admin;
alter function storage.filename(text) owner to supabase_storage_admin;
alter function storage.extension(text) owner to supabase_storage_admin;
grant usage on schema storage to postgres with grant option;
grant all on storage.buckets, storage.objects to postgres with grant option;

alter schema extensions owner to postgres;
alter schema supabase_migrations owner to postgres;
alter table supabase_migrations.schema_migrations owner to postgres;

-- What postgres creates in public is the API roles' to use, row-level security deciding.
alter default privileges for role postgres in schema public grant all on tables to anon, authenticated, service_role;
alter default privileges for role postgres in schema public grant all on sequences to anon, authenticated, service_role;
alter default privileges for role postgres in schema public grant execute on functions to anon, authenticated, service_role;

-- A hosted project lets postgres create, alter and drop the policies of the auth and storage tables
-- without owning them (and nothing else on those tables). Plain PostgreSQL has no such grant: the
-- nearest is the owners' membership for the length of the one policy command.
create schema hosted_platform;
create function hosted_platform.policy_grant() returns event_trigger
language plpgsql security definer set search_path = ''
as $$
begin
  if session_user <> 'postgres' then
    return;
  elsif tg_event = 'ddl_command_start' then
    grant supabase_storage_admin, supabase_auth_admin to postgres;
  else
    revoke supabase_storage_admin, supabase_auth_admin from postgres;
  end if;
end
$$;
revoke all on function hosted_platform.policy_grant() from public;
create event trigger hosted_policy_grant_begin on ddl_command_start
  when tag in ('CREATE POLICY', 'ALTER POLICY', 'DROP POLICY') execute function hosted_platform.policy_grant();
create event trigger hosted_policy_grant_end on ddl_command_end
  when tag in ('CREATE POLICY', 'ALTER POLICY', 'DROP POLICY') execute function hosted_platform.policy_grant();
