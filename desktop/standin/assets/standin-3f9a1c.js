// Stand-in start page, embedded until the interface build (ui/) exists: it shows that the host
// serves its files and that the bridge is there.
const app = document.getElementById("app");
const logo = document.createElement("img");
logo.src = "/logo.svg";
logo.alt = "TVRL";
const title = document.createElement("h1");
title.textContent = "TVRL — десктоп-клиент CRM";
const note = document.createElement("p");
note.textContent = "Интерфейс ещё не собран: это временная начальная страница.";
const status = document.createElement("p");
status.className = "status";
app.append(logo, title, note, status);
if (window.tvrl) {
  window.tvrl.invoke("auth_status", {}).then(
    (signedIn) => (status.textContent = signedIn ? "Сеанс: вход выполнен" : "Сеанс: вход не выполнен"),
    (error) => (status.textContent = String(error)),
  );
} else {
  status.textContent = "Мост к приложению недоступен.";
}
