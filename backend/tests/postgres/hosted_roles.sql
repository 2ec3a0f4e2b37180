-- The roles of a hosted project, made once per test cluster by its bootstrap superuser (supabase_admin):
-- postgres is the operator's role and no superuser; the API roles are switched to per request; auth and
-- storage belong to their services' own roles.
create role postgres login createrole createdb replication bypassrls;
create role anon nologin noinherit;
create role authenticated nologin noinherit;
create role service_role nologin noinherit bypassrls;
create role authenticator login noinherit;
create role supabase_auth_admin login noinherit createrole;
create role supabase_storage_admin login noinherit createrole;
grant anon, authenticated, service_role to authenticator, postgres;
alter role postgres set search_path to "$user", public, extensions;
alter role authenticator set search_path to "$user", public, extensions;
