-- A few guarded objects to watch the suite work with: run.sh loads them into the private
-- database (the rows are only added when missing). The terminals of these objects log in with
-- the password "demo"; tools/terminal-sim plays them (see README).
SET NAMES utf8mb4;

INSERT IGNORE INTO obj (id, obj, id_objgr, id_obs, id_pic, d1, d2, d4, d5, s2, s3, s4, s18, s21,
                        online, lat, lon, inetPassword, id_avt, GPRS_TTW)
VALUES
  (1, 'Магазин "Уют"',         1, 1, 0, NOW(), NOW(), '2006-01-01', '2006-01-01', 'Тверь', 'Советская', '12', '+7 900 000-00-01', 'Д-001', 0, 0, 0, 'demo', 0, 0),
  (2, 'Аптека на Вокзальной',  1, 1, 0, NOW(), NOW(), '2006-01-01', '2006-01-01', 'Тверь', 'Вокзальная', '3', '+7 900 000-00-02', 'Д-002', 0, 0, 0, 'demo', 0, 0),
  (3, 'Склад №4',              1, 1, 0, NOW(), NOW(), '2006-01-01', '2006-01-01', 'Тверь', 'Промышленная', '40', '+7 900 000-00-03', 'Д-003', 0, 0, 0, 'demo', 0, 0);

INSERT IGNORE INTO zon (id, id_obj, id_key, zon)
VALUES
  (101, 1, 1, 'Входная дверь'), (102, 1, 2, 'Торговый зал'), (103, 1, 3, 'Склад'),
  (201, 2, 1, 'Входная дверь'), (202, 2, 2, 'Окна'),
  (301, 3, 1, 'Ворота'), (302, 3, 2, 'Периметр'), (303, 3, 3, 'Пожарный шлейф');

INSERT IGNORE INTO ppl (id, id_obj, id_key, ppl, s1, s7)
VALUES
  (101, 1, 1, 'Иванов Иван Иванович', 'Директор', '+7 900 100-00-01'),
  (201, 2, 1, 'Петрова Анна Сергеевна', 'Заведующая', '+7 900 100-00-02'),
  (301, 3, 1, 'Сидоров Павел Андреевич', 'Кладовщик', '+7 900 100-00-03');

INSERT IGNORE INTO razdel (id_obj, n, razdel, state)
VALUES (1, 1, 'Раздел №1', 3), (2, 1, 'Раздел №1', 3), (3, 1, 'Раздел №1', 3);
